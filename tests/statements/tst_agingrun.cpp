/*
 * Tests the aging report at two levels against rows written into a test practice's shared tables.
 * RunPlain drives TAgingRun directly on a template of short markers such as "B=2" and reads back
 * the printed texts, which pins down periods, selection and sections without a window. The later
 * tests open the aging window, fill its edits and preview, and so also cover refusals, stored
 * choices, the form picker and the menu commands. Both levels count days from one pinned date. The
 * practice must be started and the forms registered before the first test, and rows and windows
 * are cleared around the tests so that none sees another's bills.
 */
#include "statementfixture.h"

#include "data/globals.h"
#include "data/optionset.h"
#include "framework/contactlist.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "framework/moneytext.h"
#include "reports/reportlistform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"
#include "statements/agingform.h"
#include "statements/agingrun.h"
#include "statements/printcustomstatementform.h"
#include "statements/statementfilters.h"
#include "statements/statementsforms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The date clock is pinned to this day in initTestCase and the bills and lines are dated as
// offsets from it, so an expected period does not shift with the day the tests run.
const QDate kToday(2026, 7, 15);

// The key brings its own opening bracket and only the closing one is added here: "[BILLTOTALS"
// becomes "[BILLTOTALS]", then the body, then the [END] line.
QString Section(const QString &key, const QString &body)
{
    return key + QStringLiteral("]\n") + body + QStringLiteral("\n[END]\n");
}

// Expected amounts go through MoneyText instead of being written out, so the tests compare values
// and do not spell out the money format.
QString Money(const char *amount)
{
    return MoneyText(MoneyOf(amount));
}

// The aging sections as marker texts: the group's patient on its heading and closing
// sections, the bill number and its periods, the report's periods.
QString Template()
{
    QString bill = QStringLiteral(R"(["B="+BILL:INVOICE,0,0,1,,1])");
    QString report;
    for (int n = 1; n <= 5; ++n) {
        // The first arg fills both %1 places and the second fills %2, so n = 3 gives
        // ["A3="+{AGING3},3,0,1,,1]. Swapping the numbers in the pattern would break this, since
        // arg replaces the lowest number left.
        bill += QStringLiteral(R"(["A%1="+{AGING%1},%2,0,1,,1])").arg(n).arg(n);
        report += QStringLiteral(R"(["R%1="+{REPORTAGING%1},%2,0,1,,1])").arg(n).arg(n);
    }
    // The bill and report fields were joined without an end mark, so the semicolon is added here;
    // the other sections carry theirs in the literal.
    return Fonts() + Section("[CLIENTHEADINGS", R"(["H="+PATIENT:CODE,0,0,3,,1];)")
           + Section("[BILLTOTALS", bill + u';')
           + Section("[CLIENTTOTALS",
                     R"(["T="+PATIENT:CODE+" "+{CLIENTAGING1},0,0,3,,1]["G="+{BALANCE},3,0,1,,1];)")
           + Section("[CLIENTSUMMARY", R"(["S="+PATIENT:CODE+" "+{CLIENTAGING1},0,0,3,,1];)")
           + Section("[REPORTTOTALS", report + u';');
}

// The result keeps the order of the texts, not of the prefixes, which lets callers check print
// order. A text is added once per prefix it matches, so the prefixes in one call must not overlap.
QStringList Starting(const QStringList &texts, const QStringList &prefixes)
{
    QStringList found;
    for (const QString &text : texts)
        for (const QString &prefix : prefixes)
            if (text.startsWith(prefix))
                found << text;
    return found;
}

QStringList Markers(const QStringList &texts)
{
    QStringList found;
    // Cuts a text down to marker and key, dropping amounts: "T=PA $60.00" becomes "T=PA", and
    // "R1=" loses its amount. The cancel notice has no equals sign and ends at its first blank, so
    // it comes out as "**=". The "G=" and period markers other than "R1=" are left out and need
    // their own check.
    for (const QString &text : Starting(texts, {"H=", "B=", "T=", "S=", "R1=", "** "}))
        found << (text.startsWith(u"R1=") ? QStringLiteral("R1=")
                                          : text.section(u' ', 0, 0).section(u'=', 0, 0) + u'='
                                                + text.section(u'=', 1).section(u' ', 0, 0));
    return found;
}

} // namespace

// The practice lives for the whole class, while init empties the patient, contact, bill, line and
// code tables before a test. Report templates and employees are not emptied: the shipped templates
// must stay for the tests that print them, and the one employee is added only once.
class TstAgingRun : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;

    TFileForm &Data() { return *FileForm; }
    void Add(TTable &shared, const QVariantMap &values) { AddThroughOwnCursor(shared, values); }
    // One code serves as patient, client and last name, so a marker such as "H=PA" names the
    // patient directly.
    void AddPatient(const QString &code, const char *balance, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},       {"CLIENT", code},     {"CLIENTTYPE", "S"},
                           {"LASTNAME", code},   {"FIRSTNAME", "Ann"}, {"BALANCE", Amount(balance)}};
        // Inserted last, because insert replaces keys already present: the shipped template test
        // passes LASTNAME "Lee" to override the code used as a name.
        values.insert(more);
        Add(*Data().Patient, values);
    }
    // A bill as the bill's status rule leaves it: "P" bills on the patient's account, "I"
    // bills on the pending level's company.
    void AddBill(int number, const QString &patient, const char *balance, const QString &type,
                 int billDays = -3, const QVariantMap &more = {})
    {
        QVariantMap values{{"INVOICE", number},
                           {"CLIENT", patient},
                           {"CLIENTTYPE", "P"},
                           {"DATE", kToday.addDays(billDays)},
                           {"EMPLOYEE", "DR1"},
                           {"BALANCE", Amount(balance)},
                           {"AGING_TYPE", type},
                           {"AGING_SUB", patient},
                           {"AGING_CODE", type == u"I" ? more.value("AGING_CODE") : patient}};
        // Keys in more win over the defaults: selectionEdges passes a null DATE to get an undated
        // bill. An "I" bill has no default company, so its caller must pass AGING_CODE.
        values.insert(more);
        Add(*Data().Invoice, values);
    }
    // The service day and the aging day are separate, and the aging day is today unless given. The
    // bill's BALANCE is not worked out from its lines, so a test that needs them to agree must
    // pass matching amounts.
    void AddLine(int bill, const QString &patient, const QString &code, int days,
                 const char *extended, int ageDays = 0)
    {
        Add(*Data().Tran,
            {{"INVOICE", bill},
             {"CLIENT", patient},
             {"PATIENT", patient},
             {"CODE", code},
             {"DATE", kToday.addDays(days)},
             {"AGE_DATE", kToday.addDays(ageDays)},
             {"EXTENDED", Amount(extended)},
             {"AMOUNT", Amount(extended)},
             {"EMPLOYEE", "DR1"}});
    }
    // The type decides whether the window takes the form: the tests preview type "S", while
    // printKeepsTheChoices relies on type "C" being refused.
    void AddTemplate(const QString &code, const QString &type, const QString &text)
    {
        Add(*Data().ReportHeader,
            {{"CODE", code}, {"TYPE", type}, {"DESC", code}, {"FORMDATA", text}});
    }
    void SetFirm(const QVariantMap &values) { SetFirstRow(*Data().Firm, values); }

    // The run without the windows, on the template.
    QStringList RunPlain(const TAgingOptions &options,
                         const std::array<TStatementFilterRow, 5> &filters = {},
                         const char *minimum = "0.01", const std::function<bool()> &cancelled = {})
    {
        TStatementTestRun run(Template());
        run.Run.BucketBalance = true;
        // Left over from a statement run on the same window: no part of an aging group.
        run.Run.BalanceForward = MoneyOf("999.00");
        run.Run.Filters = filters;
        run.Run.MinimumBalance = MoneyOf(minimum);
        // An invalid time with a valid date makes QDateTime use midnight, so the effective date
        // has no part of a day in it.
        run.Run.EffectiveDate = QDateTime(kToday, QTime());
        // The settings are split between two objects: filters, minimum balance and effective date
        // sit on the statement run, while ranges, aging date and include choice go into the aging
        // options.
        TAgingRun aging(run.Run, run.Interpreter);
        aging.Options = options;
        aging.Cancelled = cancelled;
        // The tables are opened only once the options are in place, and the texts are collected
        // after the run has closed them again.
        aging.OpenRunTables();
        aging.Print();
        aging.CloseRunTables();
        return run.Texts();
    }

    // Three patients: PA with a paid bill and an open one; PB with an insurance bill whose
    // company did not accept assignment, one whose company did (secondary) and an own bill
    // of a lab charge; PC with a small balance.
    void AddThreePatients()
    {
        // The patient balances equal the sum of their open bills: PB's 200.00 is 70.00 + 80.00 +
        // 50.00. They matter on their own, since the minimum balance is held against the patient
        // and not against the bill.
        AddPatient("PA", "60.00");
        AddPatient("PB", "200.00");
        AddPatient("PC", "5.00");
        // The paid bill has a zero balance, a blank aging type and lines that cancel out, so it
        // must not appear in any expected list.
        AddBill(1, "PA", "0.00", "", -3);
        AddLine(1, "PA", "OV", -3, "40.00");
        AddLine(1, "PA", "PMT", -2, "-40.00");
        AddBill(2, "PA", "60.00", "P", -40);
        AddLine(2, "PA", "OV", -40, "60.00");
        // The assignment flag belongs to the level that is pending: bill 3 waits on level 1 and
        // carries INS1_ASSGN, bill 4 waits on level 2 and carries INS2_ASSGN. That pair is what
        // the level and assignment selections tell apart.
        AddBill(3, "PB", "70.00", "I", -65,
                {{"AGING_INS", "1"}, {"AGING_CODE", "INSX"}, {"INS1_ASSGN", false}});
        AddLine(3, "PB", "OV", -65, "70.00");
        AddBill(4, "PB", "80.00", "I", -100,
                {{"AGING_INS", "2"}, {"AGING_CODE", "INSY"}, {"INS2_ASSGN", true}});
        AddLine(4, "PB", "OV", -100, "80.00");
        AddBill(5, "PB", "50.00", "P", -130);
        AddLine(5, "PB", "LAB", -130, "50.00");
        AddBill(6, "PC", "5.00", "P", -3);
        AddLine(6, "PC", "OV", -3, "5.00");
    }

    // Patient aging is the default of the options, so this is the one switch an insurance run
    // needs.
    static TAgingOptions Insurance()
    {
        TAgingOptions o;
        o.PatientAging = false;
        return o;
    }

    // Callers use the window without checking it, so a failed opening ends the whole test program
    // here instead of returning null.
    TAgingForm *OpenAging(bool patient)
    {
        TAgingForm *form = OpenAgingWindow(patient);
        if (!form)
            qFatal("no aging window");
        return form;
    }
    // A preview that runs closes the aging window, so open it again before using it further. A
    // refused one gives an empty list and leaves the window open with its edits.
    QList<TStoredItem> PreviewItems(TAgingForm *form)
    {
        return PreviewItemsOf(form);
    }
    // Keeps text items only and drops empty ones, so lines and blank fields of a preview do not
    // disturb counts or order.
    static QStringList TextsOf(const QList<TStoredItem> &items)
    {
        QStringList texts;
        for (const TStoredItem &item : items)
            if (item.code == picText && !item.text.isEmpty())
                texts << item.text;
        return texts;
    }
    // Loads a fresh option set at each call, so the result is what has been stored and not what a
    // window still holds.
    QString OptionsText()
    {
        TPracticeOptionSet options;
        options.Load();
        return options.Options();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // Start returns a reason when the practice cannot be set up. Skipping in initTestCase
        // skips all the tests of the class, where going on would fail them one by one for the same
        // cause.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // The window tests type dates month first: "02/29/2024" has to be read as a date and
        // "13/45/2026" has to be refused.
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrencyString = QStringLiteral("$");
        SetDateClock([] { return kToday; });
        // The resets come before the registrations, so that the windows and commands used below
        // are those registered here.
        ResetFormRegistry();
        ResetCommandActions();
        RegisterContactList();
        RegisterStatementForms();
        Add(*Data().Employee, {{"EMPLOYEE", "CLERK"}, {"LASTNAME", "Clerk"}});
    }
    void cleanupTestCase()
    {
        // The pinned clock is global, so it is taken away again before the practice stops.
        SetDateClock({});
        m_practice.Stop();
    }
    void init()
    {
        // Emptied before a test and not after it, so a test that fails halfway leaves nothing
        // behind for the next.
        for (TTable *table : {Data().Patient, Data().Contact, Data().Invoice, Data().Tran,
                              Data().Code})
            ClearRows(*table);
        Add(*Data().Code, {{"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"DESC", "Office visit"}});
        Add(*Data().Code, {{"CODE", "LAB"}, {"CODE_TYPE", "CH"}, {"DESC", "Lab"}});
        Add(*Data().Code, {{"CODE", "PMT"}, {"CODE_TYPE", "PP"}, {"DESC", "Payment"}});
        // Clears what an earlier print stored, so a test starts as a practice that never printed
        // the report. Without it, a form code such as "AGE1" kept by printKeepsTheChoices would
        // turn up in aNewPracticeStartsFromTheShippedForm.
        SetFirm({{"OPTIONS", QString()}, {"AGE_FORM1", QVariant()}, {"AGE_FORM2", QVariant()}});
    }
    void cleanup()
    {
        // 54 is the aging window and 58 the statement window it prints on. Either may already be
        // gone, as after a preview that ran.
        for (int number : {54, 58})
            if (auto *form = RegisteredForm(number))
                form->close();
        // Closed windows are deleted later through a posted event. Sending those events now makes
        // sure the next test opens new windows and does not find the old ones still registered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- periods and credits

    void periodsAndCredits_data()
    {
        QTest::addColumn<int>("agingFrom"); // 0 bill date, 1 service date, 2 item aging date
        QTest::addColumn<int>("billDays");
        QTest::addColumn<QString>("lines"); // service day, aging day, amount per line
        QTest::addColumn<QStringList>("aging");
        // In these rows the two dates not under test would give another period: the lines carry
        // -200 days, which would land in the fifth period if the bill date were not the one used.
        QTest::newRow("bill date 29 days") << 0 << -29 << "-200 -200 10.00"
                                           << QStringList{"10.00", "", "", "", ""};
        // The edges of the periods: 29 days is still the first and 30 the second, while further
        // down 119 is the fourth and 120 the fifth.
        QTest::newRow("bill date 30 days") << 0 << -30 << "-200 -200 10.00"
                                           << QStringList{"", "10.00", "", "", ""};
        // A date after the effective date has a negative age and counts as current.
        QTest::newRow("bill date tomorrow") << 0 << 1 << "-200 -200 10.00"
                                            << QStringList{"10.00", "", "", "", ""};
        QTest::newRow("service date 119 days") << 1 << 0 << "-119 0 10.00"
                                               << QStringList{"", "", "", "10.00", ""};
        QTest::newRow("item aging date 120 days") << 2 << 0 << "0 -120 10.00"
                                                  << QStringList{"", "", "", "", "10.00"};
        // The payment of 120.00 first clears the 50.00 that is 95 days old, and the remaining
        // 70.00 comes off the current 100.00, leaving 30.00.
        QTest::newRow("payment off the oldest, rest off current")
            << 1 << 0 << "-5 0 100.00;-95 0 50.00;-1 0 -120.00"
            << QStringList{"30.00", "", "", "", ""};
        // The -20.00 at 65 days does not show in its own period. It is taken from the 80.00 at 125
        // days, so only the fifth period is left, with 60.00.
        QTest::newRow("negative charge taken from the oldest")
            << 1 << 0 << "-65 0 -20.00;-125 0 80.00"
            << QStringList{"", "", "", "", "60.00"};
        // The payment of 80.00 uses up the 50.00 at 40 days, and the 30.00 left over is shown as a
        // negative amount in the first period.
        QTest::newRow("overpaid") << 1 << 0 << "-40 0 50.00;-1 0 -80.00"
                                  << QStringList{"-30.00", "", "", "", ""};
    }
    void periodsAndCredits()
    {
        QFETCH(int, agingFrom);
        QFETCH(int, billDays);
        QFETCH(QString, lines);
        QFETCH(QStringList, aging);
        AddPatient("P1", "100.00");
        // The bill's balance of 1.00 matches none of the line sums on purpose: the expected
        // periods come from the lines alone. The patient's 100.00 keeps the bill above the minimum
        // balance.
        AddBill(1, "P1", "1.00", "P", billDays);
        for (const QString &line : lines.split(u';')) {
            const QStringList parts = line.split(u' ');
            const QByteArray amount = parts.at(2).toLatin1();
            // A line is a payment only if it is negative and dated one day back. "-1 0 -120.00"
            // becomes PMT, while "-65 0 -20.00" stays a negative charge, the case one of the rows
            // needs.
            AddLine(1, "P1", amount.startsWith('-') && parts.at(0) == u"-1" ? "PMT" : "OV",
                    parts.at(0).toInt(), amount.constData(), parts.at(1).toInt());
        }
        TAgingOptions options;
        // The number in the data row is cast straight to the enum, so 0, 1 and 2 in the rows
        // depend on the order of its values.
        options.AgingFrom = TAgingOptions::TAgingFrom(agingFrom);
        const QStringList texts = RunPlain(options);
        for (int period = 1; period <= 5; ++period) {
            const QString prefix = QStringLiteral("A%1=").arg(period);
            const QString amount = aging.at(period - 1);
            const QString expected =
                amount.isEmpty() ? QString() : Money(amount.toLatin1().constData());
            // Exactly one match is expected even for an empty period: the marker is printed with
            // nothing after the equals sign.
            QCOMPARE(Starting(texts, {prefix}), QStringList{prefix + expected});
            // One bill: the report's periods are the bill's.
            const QString report = QStringLiteral("R%1=").arg(period);
            QCOMPARE(Starting(texts, {report}), QStringList{report + expected});
        }
    }

    // ---- selection

    void selection_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("bills");
        QTest::newRow("patient aging") << "" << QStringList{"2", "5", "6"};
        QTest::newRow("tied: unassigned insurance bills first") << "tied"
                                                                << QStringList{"3", "2", "5", "6"};
        // This text starts with neither "insurance" nor equals "secondary", so the run stays a
        // patient aging while level 2 is set, and the result must equal the plain patient row.
        QTest::newRow("patient aging ignores Insurance to Print")
            << "patient secondary" << QStringList{"2", "5", "6"};
        QTest::newRow("insurance aging") << "insurance" << QStringList{"3", "4"};
        QTest::newRow("insurance, secondary only") << "secondary" << QStringList{"4"};
        QTest::newRow("insurance, tied to assignment") << "insurance tied" << QStringList{"4"};
        QTest::newRow("minimum balance") << "minimum" << QStringList{"2", "5"};
        QTest::newRow("billing code filter") << "filter" << QStringList{"2", "6"};
        QTest::newRow("patient range") << "patients" << QStringList{"5"};
        QTest::newRow("bill range") << "bills" << QStringList{"5", "6"};
        QTest::newRow("bill dates") << "bill dates" << QStringList{"2"};
        QTest::newRow("service dates") << "service dates" << QStringList{"5"};
    }
    void selection()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, bills);
        AddThreePatients();
        TAgingOptions o;
        std::array<TStatementFilterRow, 5> filters{};
        const char *minimum = "0.01";
        // The setup text is read by its start and its end, so one name can switch two options:
        // "insurance tied" sets both the insurance mode and the assignment rule, "tied" only the
        // latter.
        if (setup.startsWith(u"insurance") || setup == u"secondary")
            o = Insurance();
        if (setup.endsWith(u"tied"))
            o.AssignmentTied = true;
        if (setup.endsWith(u"secondary"))
            o.InsuranceLevel = 2;
        // The limit is inclusive and applies to the patient: PA with exactly 60.00 stays, bill 5
        // stays although it is only 50.00 because PB owes 200.00, and PC with 5.00 drops out.
        if (setup == u"minimum")
            minimum = "60.00";
        // Typed in lower case to check that it still matches "OV". Bill 5, whose only charge is
        // LAB, is the one filtered out.
        if (setup == u"filter")
            filters[0] = LoadFilterRow("Billing Code", "CODE", 0, "ov");
        // Also lower case. Of PB's three bills only 5 is printed, as 3 and 4 are pending with
        // insurance.
        if (setup == u"patients")
            o.PatientFrom = o.PatientTo = QStringLiteral("pb");
        if (setup == u"bills")
            o.BillFrom = QStringLiteral("5");
        // The window of 140 to 120 days back holds only bill 5 at 130 days; the bill dates below,
        // 50 to 30 days back, hold only bill 2 at 40.
        if (setup == u"service dates") {
            o.ServiceFrom = kToday.addDays(-140);
            o.ServiceTo = kToday.addDays(-120);
        }
        if (setup == u"bill dates") {
            o.BillDateFrom = kToday.addDays(-50);
            o.BillDateTo = kToday.addDays(-30);
        }
        QStringList printed;
        for (const QString &text : Starting(RunPlain(o, filters, minimum), {"B="}))
            printed << text.mid(2);
        QCOMPARE(printed, bills);
    }

    // A bill whose patient is missing counts as a balance of 0 against the minimum; a
    // bill without a date is below any "From" bill date and within any "To".
    void selectionEdges_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<int>("fromDays"); // 0: no bound
        QTest::addColumn<int>("toDays");
        QTest::addColumn<bool>("printed");
        QTest::newRow("missing patient, minimum") << "PZ" << "0.01" << true << 0 << 0 << false;
        QTest::newRow("missing patient, no minimum") << "PZ" << "0.00" << true << 0 << 0 << true;
        QTest::newRow("undated, from bound") << "P1" << "0.01" << false << -50 << 0 << false;
        QTest::newRow("undated, to bound") << "P1" << "0.01" << false << 0 << -50 << true;
        // The dated bill is always three days old: the range from -5 to -1 includes it, and the
        // next row's range ending at -4 stops a day short of it.
        QTest::newRow("dated within") << "P1" << "0.01" << true << -5 << -1 << true;
        QTest::newRow("dated after to") << "P1" << "0.01" << true << -50 << -4 << false;
    }
    void selectionEdges()
    {
        QFETCH(QString, patient);
        QFETCH(QString, minimum);
        QFETCH(bool, dated);
        QFETCH(int, fromDays);
        QFETCH(int, toDays);
        QFETCH(bool, printed);
        // A patient above any minimum whose record a lookup that misses could leave behind.
        AddPatient("P0", "500.00");
        AddPatient("P1", "10.00");
        QVariantMap more;
        // A null value replaces the default date in AddBill, which leaves the bill undated.
        if (!dated)
            more.insert("DATE", QVariant());
        AddBill(1, patient, "10.00", "P", -3, more);
        AddLine(1, patient, "OV", -3, "10.00");
        TAgingOptions o;
        // An offset of 0 leaves the option's date unset, meaning no bound, so these rows cannot
        // express a bound on today itself.
        if (fromDays != 0)
            o.BillDateFrom = kToday.addDays(fromDays);
        if (toDays != 0)
            o.BillDateTo = kToday.addDays(toDays);
        const QByteArray min = minimum.toLatin1();
        const QStringList bills = Starting(RunPlain(o, {}, min.constData()), {"B="});
        QCOMPARE(bills, printed ? QStringList{"B=1"} : QStringList{});
    }

    // ---- sections

    void sections_data()
    {
        QTest::addColumn<int>("include");
        QTest::addColumn<QStringList>("markers");
        const QStringList each{"H=PA", "B=2", "T=PA", "H=PB", "B=5", "T=PB",
                               "H=PC", "B=6", "T=PC", "R1="};
        QTest::newRow("no choice") << -1 << each;
        QTest::newRow("show each bill") << 0 << each;
        // With patient totals the summary section takes the place of both the bill and the closing
        // section, while the heading is still printed.
        QTest::newRow("show patient totals")
            << 1 << QStringList{"H=PA", "S=PA", "H=PB", "S=PB", "H=PC", "S=PC", "R1="};
        // The bills are not printed but must still be added up, since the same report periods are
        // checked for all rows.
        QTest::newRow("show report totals only") << 2 << QStringList{"R1="};
    }
    void sections()
    {
        QFETCH(int, include);
        QFETCH(QStringList, markers);
        AddThreePatients();
        TAgingOptions o;
        // Both -1 and 0 end in EachBill, so a run with no choice made prints like one that shows
        // the bills.
        o.Include = include == 1   ? TAgingOptions::TInclude::GroupTotals
                    : include == 2 ? TAgingOptions::TInclude::ReportTotalsOnly
                                   : TAgingOptions::TInclude::EachBill;
        const QStringList texts = RunPlain(o);
        QCOMPARE(Markers(texts), markers);
        // The report's periods: 60.00 at 40 days, 50.00 at 130 days, 5.00 at 3 days.
        const QStringList totals{"R1=" + Money("5.00"), "R2=" + Money("60.00"), "R3=",
                                 "R4=", "R5=" + Money("50.00")};
        QCOMPARE(Starting(texts, {"R1=", "R2=", "R3=", "R4=", "R5="}), totals);
        // A group's balance is its own lines, whatever was carried forward before.
        if (include <= 0)
            QCOMPARE(Starting(texts, {"G="}),
                     (QStringList{"G=" + Money("60.00"), "G=" + Money("50.00"),
                                  "G=" + Money("5.00")}));
        // A group's closing section names its own patient, with its own periods.
        if (include == 1)
            QVERIFY(texts.contains(QStringLiteral("S=PC ") + Money("5.00")));
    }

    void cancelClosesTheOpenGroup()
    {
        AddThreePatients();
        // The first answer lets bill 2 print and the second stops the run before PB. The test
        // therefore also depends on how often Cancelled is asked.
        int asked = 0;
        const QStringList texts =
            RunPlain({}, {}, "0.01", [&asked] { return ++asked > 1; });
        // After the stop PA still gets its closing section, and the report totals are printed
        // before the notice. "**=" is what Markers makes of that notice.
        QCOMPARE(Markers(texts),
                 (QStringList{"H=PA", "B=2", "T=PA", "R1=", "**="}));
        QCOMPARE(texts.last(), u"** PRINTING CANCELLED **");
    }

    // ---- the window

    void modesSwitchInPlace()
    {
        SetFirm({{"AGE_FORM1", "PATAGING"}, {"AGE_FORM2", "INSAGING"}});
        // The window is not closed between the passes, so the second and third opening switch the
        // same one over and back.
        for (const bool patient : {true, false, true}) {
            TAgingForm *form = OpenAging(patient);
            QCOMPARE(form->windowTitle(), patient ? QStringLiteral("Patient Aging Report")
                                                  : QStringLiteral("Insurance Aging Report"));
            QCOMPARE(form->MaskEditForm->text(),
                     patient ? QStringLiteral("PATAGING") : QStringLiteral("INSAGING"));
            QCOMPARE(form->ComboBoxAging->count(), patient ? 3 : 2);
            QCOMPARE(form->LabelClient->text(), patient ? QStringLiteral("Range of Guarantors:")
                                                        : QStringLiteral("Range of Insurances:"));
            QCOMPARE(form->ComboBoxInsurance->isHidden(), patient);
            QCOMPARE(form->RadioGroupIncludeItems[1]->text(),
                     patient ? QStringLiteral("Show Patient Totals")
                             : QStringLiteral("Show Insurance Totals"));
            QCOMPARE(form->MaskEditBalance->text(), u"0.01");
            QCOMPARE(form->MaskEditEffectiveDate->text(), DateToShortText(kToday));
            // Opening the aging window also brings up the statement window, on which the report
            // will run.
            QVERIFY(RegisteredForm(58));
            // The include choice is the user's: set-up leaves it alone.
            QCOMPARE(form->IncludeIndex(), patient && form->MaskEditClient1->text().isEmpty()
                                               && !form->property("seen").isValid()
                                           ? -1
                                           : 2);
            // Leaves marks for the next pass: the dynamic property tells the first pass, where no
            // choice is set yet, from the later ones, where choice 2 must have survived the
            // switch.
            form->SetIncludeIndex(2);
            form->setProperty("seen", true);
            form->MaskEditClient1->setText("G1");
        }
    }

    // A practice that never printed the report starts from the shipped form, which prints;
    // the form box's list button offers the statement forms.
    void aNewPracticeStartsFromTheShippedForm_data()
    {
        QTest::addColumn<bool>("patient");
        QTest::addColumn<QString>("shipped");
        QTest::addColumn<QString>("other");
        QTest::newRow("patient aging") << true << "PATAGING" << "INSAGING";
        QTest::newRow("insurance aging") << false << "INSAGING" << "PATAGING";
    }
    void aNewPracticeStartsFromTheShippedForm()
    {
        QFETCH(bool, patient);
        QFETCH(QString, shipped);
        QFETCH(QString, other);
        TMessageRecorder recorder;
        TAgingForm *form = OpenAging(patient);
        QCOMPARE(form->MaskEditForm->text(), shipped);
        QVERIFY(!PreviewItems(form).isEmpty());
        QCOMPARE(Texts(recorder), QStringList());

        // The preview above ran and closed the window, so a new one is needed for the form box.
        form = OpenAging(patient);
        // The list is modal, so the click below does not return until it closes. The timer is set
        // first and fires inside the list's own event loop, where it picks a form and presses OK.
        // If no list is up it does nothing, and the comparison after the click fails.
        QTimer::singleShot(0, [other] {
            auto *list = qobject_cast<TReportListForm *>(QApplication::activeModalWidget());
            if (!list)
                return;
            list->EditFind->setText(other);
            list->EditFindChange();
            list->BitBtnOKClick();
        });
        QTest::mouseClick(form->SpeedButtonForm, Qt::LeftButton);
        QCOMPARE(form->MaskEditForm->text(), other);
    }

    void printKeepsTheChoices_data()
    {
        QTest::addColumn<bool>("patient");
        QTest::addColumn<bool>("tied");
        QTest::newRow("patient, not tied") << true << false;
        QTest::newRow("insurance, tied") << false << true;
    }
    void printKeepsTheChoices()
    {
        QFETCH(bool, patient);
        QFETCH(bool, tied);
        // Type "C" gets the form refused, which leaves the window open and shows that the choices
        // are stored even when nothing prints.
        AddTemplate("AGE1", "C", Template());
        // The 57 marks fill positions 0 to 56, and position 56 holds the assignment choice, so the
        // box must open checked.
        SetFirm({{"OPTIONS", QString(57, u'X')}});
        TMessageRecorder recorder;
        TAgingForm *form = OpenAging(patient);
        QCOMPARE(form->CheckBoxAssign->isChecked(), true);
        form->CheckBoxAssign->setChecked(tied);
        // The leading blank and the lower case must be gone from the stored code, which is checked
        // as "AGE1" below.
        form->MaskEditForm->setText(" age1");
        QVERIFY(PreviewItems(form).isEmpty());
        QCOMPARE(Texts(recorder), QStringList{"Invalid report form."});
        const QString options = OptionsText();
        QCOMPARE(options.size(), 250);
        // Only position 56 may follow the box. Its neighbour at 55 must keep its mark, which shows
        // that the other options are not overwritten on saving.
        QCOMPARE(options.at(56), tied ? u'X' : u' ');
        QCOMPARE(options.at(55), u'X');
        QCOMPARE(Data().Firm->FieldByName(patient ? "AGE_FORM1" : "AGE_FORM2").AsString().trimmed(),
                 u"AGE1");
        // The aging window stays for another try, on the form code.
        QCOMPARE(RegisteredForm(54), form);
        QVERIFY(!form->isHidden());
        QCOMPARE(form->focusWidget(), form->MaskEditForm);
    }

    void badEffectiveDateStartsNothing()
    {
        AddTemplate("AGEB", "S", Template());
        TMessageRecorder recorder;
        TAgingForm *form = OpenAging(true);
        form->MaskEditForm->setText("AGEB");
        form->MaskEditEffectiveDate->setText("13/45/2026");
        QVERIFY(PreviewItems(form).isEmpty());
        QCOMPARE(Texts(recorder), QStringList{"Invalid effective date entered."});
        QCOMPARE(recorder.Last().type, mtError);
        auto *statements = qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(58));
        QVERIFY(statements);
        // The statement window is open, but no report was created and no bill table opened: the
        // date is refused before the run starts.
        QVERIFY(!statements->Report);
        QVERIFY(!statements->Run.TableInvoice);
        QCOMPARE(RegisteredForm(54), form);
        QCOMPARE(form->focusWidget(), form->MaskEditEffectiveDate);
    }

    // A range date that is no date is refused like the effective date, on its own edit; a
    // minimum balance that is blank or no number counts as 0.
    void badRangeDateStartsNothing_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("service from") << "MaskEditDate1";
        QTest::newRow("service to") << "MaskEditDate2";
        QTest::newRow("bill date from") << "MaskEditBillDate1";
        QTest::newRow("bill date to") << "MaskEditBillDate2";
    }
    void badRangeDateStartsNothing()
    {
        QFETCH(QString, edit);
        AddTemplate("AGEB", "S", Template());
        TMessageRecorder recorder;
        TAgingForm *form = OpenAging(true);
        form->MaskEditForm->setText("AGEB");
        // The edits are looked up by object name, so the names in the data rows must match those
        // set in the window.
        auto *date = form->findChild<QLineEdit *>(edit);
        QVERIFY(date);
        date->setText("13/45/2026");
        QVERIFY(PreviewItems(form).isEmpty());
        QCOMPARE(Texts(recorder), QStringList{"Invalid date entered."});
        QCOMPARE(recorder.Last().type, mtError);
        auto *statements = qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(58));
        QVERIFY(statements && !statements->Report);
        // The range dates are on the second page, which has to be brought forward for the refused
        // edit to take the focus.
        QCOMPARE(form->PageControl1->currentIndex(), 1);
        QCOMPARE(form->focusWidget(), date);
    }
    // The bill dates' spin pairs step their own date a day, across a month's end.
    void billDateSpinButtonsStepTheirDate()
    {
        TAgingForm *form = OpenAging(true);
        const auto click = [form](const char *name) {
            auto *button = form->findChild<QToolButton *>(QLatin1String(name));
            QVERIFY2(button, name);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        // 2024 is a leap year: one step up from 02/29 gives 03/01, and two steps down from 03/01
        // pass 02/29 and end on 02/28. The first date is compared again at the end to show that
        // the second pair left it alone.
        form->MaskEditBillDate1->setText(QStringLiteral("02/29/2024"));
        form->MaskEditBillDate2->setText(QStringLiteral("03/01/2024"));
        click("SpinButtonUpBillDate1");
        QCOMPARE(form->MaskEditBillDate1->text(), QStringLiteral("03/01/2024"));
        click("SpinButtonDownBillDate2");
        click("SpinButtonDownBillDate2");
        QCOMPARE(form->MaskEditBillDate2->text(), QStringLiteral("02/28/2024"));
        QCOMPARE(form->MaskEditBillDate1->text(), QStringLiteral("03/01/2024"));
    }
    void minimumBalanceText_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("printed");
        QTest::newRow("blank") << "" << true;
        QTest::newRow("no number") << "abc" << true;
        QTest::newRow("a cent") << "0.01" << false;
    }
    void minimumBalanceText()
    {
        QFETCH(QString, minimum);
        QFETCH(bool, printed);
        // The patient's balance is zero while the bill is 10.00, so any minimum above zero drops
        // the bill. It prints only if the blank or unreadable text counts as 0.
        AddPatient("P1", "0.00");
        AddBill(1, "P1", "10.00", "P", -3);
        AddLine(1, "P1", "OV", -3, "10.00");
        AddTemplate("AGEB", "S", Template());
        TMessageRecorder recorder;
        TAgingForm *form = OpenAging(true);
        form->MaskEditForm->setText("AGEB");
        form->MaskEditBalance->setText(minimum);
        const QStringList bills = Starting(TextsOf(PreviewItems(form)), {"B="});
        QCOMPARE(Texts(recorder), QStringList{});
        QCOMPARE(bills, printed ? QStringList{"B=1"} : QStringList{});
    }

    // The menu commands open the window after their right checks; a preview runs the report
    // on the statement window and closes both.
    void menuCommandRunsTheReport()
    {
        AddThreePatients();
        AddTemplate("AGEM", "S", Template());
        SetFirm({{"AGE_FORM1", "AGEM"}});
        CurrentEmployee = QStringLiteral("CLERK");
        QVERIFY(SetEmployeeRights(*Data().Employee, QStringLiteral("CLERK"), {33, 34}));
        // A failed check returns from the test at once, so the global employee and the security
        // switch are put back by a guard and not at the end.
        const auto restore = qScopeGuard([this] {
            cleanup();
            SetPracticeSecuritySwitch(false);
            CurrentEmployee.clear();
        });
        TMainForm mainForm;
        mainForm.resize(1000, 800);
        mainForm.show();
        // Closed before the main window goes, so that the next opening makes fresh ones.
        const auto closeWindows = qScopeGuard([this] { cleanup(); });
        // The locals are destroyed in reverse order: this recorder, then the guard that closes the
        // windows, then the main window, and last the guard that restores the employee.
        TMessageRecorder messages;
        QVERIFY(mainForm.RunCommand("MenuInsuranceAging"));
        // The second command finds the window opened by the first and must switch it from
        // insurance to patient aging.
        QVERIFY(mainForm.RunCommand("MenuPatientAging"));
        auto *form = qobject_cast<TAgingForm *>(RegisteredForm(54));
        QVERIFY(form && form->isVisible());
        QVERIFY(form->PatientAging);
        const QStringList texts = TextsOf(PreviewItems(form));
        QCOMPARE(Texts(messages).join(u"|"), QString());
        // Three patients with heading, bill and closing section make nine markers, and the report
        // totals the tenth, the same list as in sections_data.
        QCOMPARE(Markers(texts).size(), 10);
        // The windows closed by the preview are still waiting for deletion. Without this call they
        // could still be registered when checked below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!RegisteredForm(54));
        QVERIFY(!RegisteredForm(58));
        // The run leaves its bill-balance rule on the statement window it ran on; the next
        // opening makes both windows again.
        QVERIFY(OpenAging(false));
    }

    // ---- shipped templates

    void shippedTemplatesPrint()
    {
        auto header = OwnCursor(*Data().ReportHeader, "CODE");
        for (const char *code : {"PATAGING", "INSAGING"}) {
            QVERIFY2(header->FindKey({QString::fromLatin1(code)}), code);
            QCOMPARE(header->FieldByName("TYPE").AsString().trimmed(), u"S");
        }
        // The form picker of the window offers both.
        for (const char *code : {"INSAGING", "PATAGING"}) {
            // Nothing is previewed in this loop, so the window stays open and the second pass
            // works on the same one. The edit is cleared so that a code left from the first pass
            // cannot pass the comparison.
            TAgingForm *form = OpenAging(true);
            form->MaskEditForm->clear();
            // Set before PickInto, because the modal list holds that call until the timer has
            // chosen a form and closed it.
            QTimer::singleShot(0, [code] {
                auto *list = qobject_cast<TReportListForm *>(QApplication::activeModalWidget());
                if (!list)
                    return;
                list->EditFind->setText(QLatin1String(code));
                list->EditFindChange();
                list->BitBtnOKClick();
            });
            QVERIFY(form->PickInto(form->MaskEditForm));
            QCOMPARE(form->MaskEditForm->text(), QLatin1String(code));
        }
        // The first names show both paths: P1 keeps the default "Ann" and prints as "Lee, Ann", P2
        // overrides it and prints as "Ng, Bo".
        AddPatient("P1", "100.00", {{"LASTNAME", "Lee"}});
        AddPatient("P2", "50.00", {{"LASTNAME", "Ng"}, {"FIRSTNAME", "Bo"}});
        AddBill(1, "P1", "100.00", "P", -10);
        AddLine(1, "P1", "OV", -10, "100.00");
        AddBill(2, "P2", "50.00", "P", -100);
        AddLine(2, "P2", "OV", -100, "50.00");
        SetFirm({{"AGE_FORM1", "PATAGING"}, {"AGE_FORM2", "INSAGING"}});

        const QList<TStoredItem> items = PreviewItems(OpenAging(true));
        const QString all = TextsOf(items).join(u'|');
        for (const QString &expected : {QStringLiteral("Lakeside Family Practice"),
                                        QStringLiteral("PATIENT AGING REPORT"),
                                        QStringLiteral("Lee, Ann"), QStringLiteral("Ng, Bo")})
            QVERIFY2(all.contains(expected), qPrintable(expected + " in " + all));
        // Compares the whole text, not a part of it, and returns -1 if there is no such item.
        const auto find = [&items](const QString &text, int from = 0) {
            for (int i = from; i < items.size(); ++i)
                if (items.at(i).code == picText && items.at(i).text == text)
                    return i;
            return -1;
        };
        // The column headings are found by text and their columns used to collect the amounts, so
        // the test does not fix column numbers and the shipped layout may move them.
        const int current = find("Current");
        const int ninety = find("90 Days");
        const int totals = find("Report Totals");
        QVERIFY(current >= 0 && ninety >= 0 && totals > 0);
        // Each bill's amount in its period's column, and the report's totals likewise.
        const auto amountsAt = [&items](int column) {
            QStringList found;
            for (const TStoredItem &item : items)
                if (item.code == picText && item.col == column && !item.text.isEmpty())
                    found << item.text;
            return found;
        };
        // The three amounts under the heading are bill 1, the total of its patient and the report
        // total.
        QCOMPARE(amountsAt(items.at(current).col),
                 (QStringList{"Current", Money("100.00"), Money("100.00"), Money("100.00")}));
        // Bill 2 is 100 days old and so belongs in the 90 days column; it shows the same three
        // levels.
        QCOMPARE(amountsAt(items.at(ninety).col),
                 (QStringList{"90 Days", Money("50.00"), Money("50.00"), Money("50.00")}));
        // Each bill's balance is the sum of its periods, the group's its lines.
        QCOMPARE(amountsAt(items.at(find("Balance")).col),
                 (QStringList{"Balance", Money("100.00"), Money("100.00"), Money("50.00"),
                              Money("50.00"), Money("150.00")}));

        // Insurance aging groups the pending insurance bills by company.
        Add(*Data().Contact, {{"CODE", "INSA"}, {"TYPE", "I"}, {"COMPANY", "Acme Health"}});
        Add(*Data().Contact, {{"CODE", "INSB"}, {"TYPE", "I"}, {"COMPANY", "Blue Shield"}});
        // Bills 3 and 4 belong to different patients but wait on the same company, so they must
        // fall into one group with a total of 30.00 + 40.00 = 70.00.
        AddBill(3, "P1", "30.00", "I", -5, {{"AGING_INS", "1"}, {"AGING_CODE", "INSA"}});
        AddLine(3, "P1", "OV", -5, "30.00");
        AddBill(4, "P2", "40.00", "I", -5, {{"AGING_INS", "1"}, {"AGING_CODE", "INSA"}});
        AddLine(4, "P2", "OV", -5, "40.00");
        AddBill(5, "P2", "20.00", "I", -5, {{"AGING_INS", "1"}, {"AGING_CODE", "INSB"}});
        AddLine(5, "P2", "OV", -5, "20.00");
        const QStringList insurance = TextsOf(PreviewItems(OpenAging(false)));
        // A count of one shows that the company heads a single group and is not repeated for its
        // second bill.
        QCOMPARE(insurance.count(u"Acme Health"), 1);
        QCOMPARE(insurance.count(u"Blue Shield"), 1);
        QCOMPARE(insurance.count(u"Insurance Total"), 2);
        QVERIFY(insurance.contains(Money("70.00")));
        QVERIFY(insurance.indexOf(u"Acme Health") < insurance.indexOf(u"Blue Shield"));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
QTEST_MAIN(TstAgingRun)
#include "tst_agingrun.moc"
