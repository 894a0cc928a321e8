/*
 * Runs patient statements and ledgers against a small practice and compares the texts stored in
 * the report. The first group of cases drives the account loop directly on a template whose cells
 * print as "KEY=value"; the second goes through the statement window, its saved settings,
 * e-statements and mail; the last prints the shipped templates and uses the main menu. Patients,
 * bills, lines and codes are cleared before each case, while the practice record is one shared row
 * whose main settings are reset. The pinned clock, the registered window and the last report are
 * global, so cases restore or clear them.
 */
#include "statementfixture.h"

#include "data/globals.h"
#include "billing/billingform.h"
#include "framework/contactlist.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "framework/moneytext.h"
#include "patients/patientledger.h"
#include "reports/customreportform.h"
#include "shell/mainform.h"
#include "statements/printcustomstatementform.h"
#include "statements/statementprintrun.h"
#include "statements/statementsforms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

const QDate kToday(2026, 7, 15);

// The key comes with its opening bracket only: "[BALANCE" gives "[BALANCE]", the body and then
// "[END]", each on its own line.
QString Section(const QString &key, const QString &body)
{
    return key + QStringLiteral("]\n") + body + QStringLiteral("\n[END]\n");
}

// Expected amounts pass through the program's own money formatting, so the cases can write "20.00"
// without spelling out how it is printed.
QString Money(const char *amount)
{
    return MoneyText(MoneyOf(amount));
}

// Each comparison adds 1 when it is true and 0 when it is false.
int CountStarting(const QStringList &texts, const QString &prefix)
{
    int count = 0;
    for (const QString &text : texts)
        count += text.startsWith(prefix);
    return count;
}

// The printing order is kept, so comparing the result with a list also checks the order and that
// nothing was printed twice.
QStringList Starting(const QStringList &texts, const QString &prefix)
{
    QStringList found;
    for (const QString &text : texts)
        if (text.startsWith(prefix))
            found << text;
    return found;
}

// The run's sections as "KEY=value" texts.
QString Template()
{
    // Every cell has a prefix by which the cases pick it out again. The aging total uses A1= and
    // A2= just as the statement total does, so an account that printed both sections would show
    // those texts twice and fail the comparisons with a single one.
    return Fonts() + Section("[BALANCE", R"(["BF="+{BALANCEFORWARD},0,0,3,,1];)")
           + Section("[BILLDETAIL", R"(["D="+DETAIL:EXTENDED,0,0,3,,1];)")
           + Section("[PAYMENTDETAIL", R"(["P="+{PAYMENTAMOUNT},0,0,3,,1];)")
           + Section("[STATEMENTTOTAL",
                     R"(["A1="+{AGING1},0,0,1.5,,1]["A2="+{AGING2},1.5,0,1.5,,1])"
                     R"(["A3="+{AGING3},3,0,1.5,,1]["A4="+{AGING4},4.5,0,1.5,,1])"
                     R"(["A5="+{AGING5},6,0,1.5,,1];)"
                     "\n"
                     R"(["CB="+{CURRENTBALANCE},0,0,3,,1]["DUN="+{DUNNING},3,0,3,,1];)")
           + Section("[AGINGTOTAL", R"(["A1="+{AGING1},0,0,1.5,,1]["A2="+{AGING2},1.5,0,1.5,,1];)")
           + Section("[REPORTTOTALS",
                     R"(["R1="+{REPORTAGING1},0,0,3,,1]["R2="+{REPORTAGING2},3,0,3,,1];)");
}

} // namespace

class TstStatementRun : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;

    TFileForm &Data() { return *FileForm; }
    void Add(TTable &shared, const QVariantMap &values) { AddThroughOwnCursor(shared, values); }
    // By default the patient is their own account: CLIENT equals CODE and the type is S. A member
    // of a family is made by passing CLIENT and CLIENTTYPE in the extra values, which replace the
    // defaults.
    void AddPatient(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"CLIENT", code}, {"CLIENTTYPE", "S"},
                           {"LASTNAME", code}, {"FIRSTNAME", "Ann"}};
        values.insert(more);
        Add(*Data().Patient, values);
    }
    // Days count from today, so -5 is five days ago. The balance is a fixed 1.00 whatever the
    // lines add up to; the amounts a case expects to see come from its lines. Without a table
    // given, the bill goes to the practice's own invoices.
    void AddBill(int number, const QString &client, int days, TTable *bills = nullptr)
    {
        Add(bills ? *bills : *Data().Invoice,
            {{"INVOICE", number}, {"CLIENT", client}, {"DATE", kToday.addDays(days)},
             {"BILL_PAT", true}, {"EMPLOYEE", "DR1"}, {"BALANCE", Amount("1.00")}});
    }
    // The patient is stored as the client too, so this suits only patients who are their own
    // account; the family cases add their lines directly. The description follows the code: OV is
    // the visit, any other code a payment.
    void AddLine(int bill, const QString &patient, const QString &code, int days,
                 const char *extended, TTable *lines = nullptr)
    {
        Add(lines ? *lines : *Data().Tran,
            {{"INVOICE", bill},       {"CLIENT", patient},   {"PATIENT", patient},
             {"CODE", code},          {"DATE", kToday.addDays(days)},
             {"EXTENDED", Amount(extended)}, {"AMOUNT", Amount(extended)},
             {"DESC", code == u"OV" ? "Office visit" : "Payment"}, {"EMPLOYEE", "DR1"}});
    }
    void AddTemplate(const QString &code, const QString &type, const QString &text)
    {
        // Type S is a statement form; the failure case below uses C to get one refused.
        Add(*Data().ReportHeader,
            {{"CODE", code}, {"TYPE", type}, {"DESC", code}, {"FORMDATA", text}});
    }
    void SetFirm(const QVariantMap &values) { SetFirstRow(*Data().Firm, values); }
    QString FirmText(const char *field)
    {
        return Data().Firm->FieldByName(QLatin1String(field)).AsString();
    }

    // A run of the account loop on a template, without the window.
    QStringList RunPlain(TStatementTestRun &run, const std::function<bool()> &cancelled = {})
    {
        // Follows the order the loop needs: effective date and cancel check first, then the
        // tables, the printing and the closing. The texts are read from the report afterwards,
        // which still holds them. An empty cancel function is the normal case.
        TStatementPrintRun print(run.Run, run.Interpreter, run.Selection);
        // Taken from the program's clock and not from the constant, so a case that moves the clock
        // moves the run along with it.
        run.Run.EffectiveDate = QDateTime(Today(), QTime());
        print.Cancelled = cancelled;
        print.OpenTables();
        print.Print();
        print.CloseTables();
        return run.Texts();
    }

    // The statement window as the menu opens it.
    TPrintCustomStatementForm *Open(bool ledger, bool estimate = false)
    {
        // QVERIFY returns without a value and cannot be used in a function that answers a pointer,
        // so a missing window ends the program here.
        TPrintCustomStatementForm *form = OpenStatementWindow(ledger, estimate);
        if (!form)
            qFatal("no statement window");
        return form;
    }
    // Previews the window's run and answers the items printed; the preview is closed.
    QList<TStoredItem> PreviewItems(TPrintCustomStatementForm *form)
    {
        return PreviewItemsOf(form);
    }
    QStringList Preview(TPrintCustomStatementForm *form)
    {
        // Only texts that are not empty are kept, in printing order; a cell that comes out blank
        // leaves no entry.
        QStringList texts;
        for (const TStoredItem &item : PreviewItems(form))
            if (item.code == picText && !item.text.isEmpty())
                texts << item.text;
        return texts;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrencyString = QStringLiteral("$");
        SetDateClock([] { return kToday; });
        // The registry is emptied first and then filled, so both windows are registered afresh.
        ResetFormRegistry();
        RegisterContactList();
        RegisterStatementForms();
        // Stored once for the menu case; the employee table is not among those cleared before each
        // case.
        Add(*Data().Employee, {{"EMPLOYEE", "CLERK"}, {"LASTNAME", "Clerk"}});
    }
    void cleanupTestCase()
    {
        SetDateClock({});
        m_practice.Stop();
    }
    void init()
    {
        // The report templates, the practice record and the archives are not cleared here. The
        // case that fills the archives clears them itself.
        for (TTable *table : {Data().Patient, Data().Contact, Data().Invoice, Data().Tran,
                              Data().Estimate, Data().EstimateDetail, Data().Code, Data().Appt,
                              Data().BillHistory})
            ClearRows(*table);
        // Each case needs one charge code and one patient payment code, because its lines carry
        // only the code and the type is stored here.
        Add(*Data().Code, {{"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"DESC", "Office visit"}});
        Add(*Data().Code, {{"CODE", "PMT"}, {"CODE_TYPE", "PP"}, {"DESC", "Payment"}});
        // The practice record outlives a case, so the messages, minimum balances and options that
        // another case may have changed are put back. Minimums of 0.00 keep small accounts from
        // being left out.
        SetFirm({{"MESSAGE1", "Thank you"}, {"MESSAGE5", "Seriously overdue"},
                 {"STMT_MIN", Amount("0.00")}, {"STMT_PMIN", Amount("0.00")},
                 {"OPTIONS", QString()}, {"EMAIL_HOST", QString()}});
    }
    void cleanup()
    {
        // The window is found under its registry number 58. Closing it posts its deletion, which
        // is carried out at once below, so that the next case opens a new window.
        if (auto *form = RegisteredForm(58))
            form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- the account loop

    void agingAndCredits_data()
    {
        QTest::addColumn<QString>("lines"); // days before today and amount, per line
        QTest::addColumn<QStringList>("aging");
        // Each period starts on its own day: -29 is still in the first, -30 opens the second, -119
        // is the last day of the fourth and -120 opens the fifth. The line dated tomorrow counts
        // as current, so the first period holds 1.00 + 16.00 = 17.00.
        QTest::newRow("periods") << "-29 1.00;-30 2.00;-119 4.00;-120 8.00;1 16.00"
                                 << QStringList{"17.00", "2.00", "0.00", "4.00", "8.00"};
        // A credit pays the oldest debt first, whatever its own date: 80.00 - 50.00 leaves 30.00
        // in the fifth period and the recent 30.00 is untouched.
        QTest::newRow("partial credit") << "-130 80.00;-5 30.00;-5 -50.00"
                                        << QStringList{"30.00", "0.00", "0.00", "0.00", "30.00"};
        // The credit clears both charges, 80.00 + 30.00, and the remaining 40.00 stands as a
        // negative amount in the first period.
        QTest::newRow("overpaid") << "-130 80.00;-5 30.00;-5 -150.00"
                                  << QStringList{"-40.00", "0.00", "0.00", "0.00", "0.00"};
    }
    void agingAndCredits()
    {
        QFETCH(QString, lines);
        QFETCH(QStringList, aging);
        AddPatient("P1");
        int bill = 0;
        for (const QString &line : lines.split(u';')) {
            // Each entry becomes a bill of its own with one line of the same date; a leading minus
            // books it as a payment.
            const QStringList parts = line.split(u' ');
            const int days = parts.at(0).toInt();
            const QByteArray amount = parts.at(1).toLatin1();
            AddBill(++bill, "P1", days);
            AddLine(bill, "P1", amount.startsWith('-') ? "PMT" : "OV", days, amount.constData());
        }
        TStatementTestRun run(Template());
        const QStringList texts = RunPlain(run);
        for (int period = 1; period <= 5; ++period) {
            const QString prefix = QStringLiteral("A%1=").arg(period);
            const QString expected = aging.at(period - 1).isEmpty()
                                         ? QString()
                                         : Money(aging.at(period - 1).toLatin1().constData());
            // Compared as a list of one, so a period printed twice fails just as a wrong amount
            // does.
            QCOMPARE(Starting(texts, prefix), QStringList{prefix + expected});
        }
    }

    void balanceForward_data()
    {
        QTest::addColumn<bool>("format");
        QTest::addColumn<int>("agingFrom");
        QTest::addColumn<QString>("lines"); // bill days, line days, amount
        QTest::addColumn<QStringList>("detail");
        QTest::addColumn<QString>("forward"); // empty: no "[BALANCE"
        // The cut-off is 30 days back: the line of day -45 is folded into the amount forward and
        // the line of day -5 is listed.
        QTest::newRow("older lines carried forward")
            << true << 0 << "-45 -45 100.00;-5 -5 50.00" << QStringList{"50.00"} << "100.00";
        // The two old lines cancel out, 100.00 - 100.00, so the forward section is not printed,
        // and the old lines do not come back as detail either.
        QTest::newRow("nothing carried")
            << true << 0 << "-45 -45 100.00;-45 -45 -100.00;-5 -5 50.00"
            << QStringList{"50.00"} << "";
        QTest::newRow("format off lists every line")
            << false << 0 << "-45 -45 100.00;-5 -5 50.00" << QStringList{"100.00", "50.00"} << "";
        // The bill of day -45 is before the cut-off but its line of day -10 is after it. With this
        // choice the line's own date decides, so it is listed and nothing is carried forward.
        QTest::newRow("service date after the cut-off")
            << true << 2 << "-45 -10 100.00" << QStringList{"100.00"} << "";
    }
    void balanceForward()
    {
        QFETCH(bool, format);
        QFETCH(int, agingFrom);
        QFETCH(QString, lines);
        QFETCH(QStringList, detail);
        QFETCH(QString, forward);
        AddPatient("P1");
        int bill = 0;
        for (const QString &line : lines.split(u';')) {
            const QStringList parts = line.split(u' ');
            const QByteArray amount = parts.at(2).toLatin1();
            AddBill(++bill, "P1", parts.at(0).toInt());
            AddLine(bill, "P1", amount.startsWith('-') ? "PMT" : "OV", parts.at(1).toInt(),
                    amount.constData());
        }
        TStatementTestRun run(Template());
        run.Run.Options.BalanceForwardFormat = format;
        run.Run.Options.BalanceForwardDate = kToday.addDays(-30);
        // The row of cases holds the choice as a plain number, so it is cast back to the option's
        // type.
        run.Run.Options.AgingFrom = TStatementOptions::TAgingFrom(agingFrom);
        const QStringList texts = RunPlain(run);
        QStringList expected;
        for (const QString &amount : detail)
            expected << QStringLiteral("D=") + Money(amount.toLatin1().constData());
        QCOMPARE(Starting(texts, "D="), expected);
        // An empty expectation means no such text at all, not an amount of zero.
        QCOMPARE(Starting(texts, "BF="),
                 forward.isEmpty() ? QStringList()
                                   : QStringList{"BF=" + Money(forward.toLatin1().constData())});
    }

    // The run's aging counts the amounts carried forward once.
    void reportAgingCountsForwardOnce()
    {
        AddPatient("P1");
        AddBill(1, "P1", -45);
        AddLine(1, "P1", "OV", -45, "100.00");
        AddBill(2, "P1", -5);
        AddLine(2, "P1", "OV", -5, "50.00");
        TStatementTestRun run(Template());
        run.Run.Options.BalanceForwardFormat = true;
        run.Run.Options.BalanceForwardDate = kToday.addDays(-30);
        const QStringList texts = RunPlain(run);
        // The 100.00 carried forward is 45 days old and belongs in the second period. Counting it
        // both as a line and as the amount forward would show 200.00 here.
        QCOMPARE(Starting(texts, "R2="), QStringList{"R2=" + Money("100.00")});
        QCOMPARE(Starting(texts, "R1="), QStringList{"R1=" + Money("50.00")});
    }

    void summarizedPaymentsPrintOnce()
    {
        AddPatient("P1");
        AddBill(1, "P1", -5);
        AddLine(1, "P1", "OV", -5, "100.00");
        AddLine(1, "P1", "PMT", -2, "-10.00");
        AddLine(1, "P1", "PMT", -2, "-20.00");
        TStatementTestRun run(Template());
        // Two payments of the same bill and day, -10.00 and -20.00, become one line of -30.00 in
        // the payment section, and neither may appear among the details as well.
        run.Run.Options.SummarizePatientPayments = true;
        const QStringList texts = RunPlain(run);
        QCOMPARE(Starting(texts, "P="), QStringList{"P=" + Money("-30.00")});
        QCOMPARE(Starting(texts, "D="), QStringList{"D=" + Money("100.00")});
    }

    void futureAppointmentsOnly()
    {
        AddPatient("P1");
        AddBill(1, "P1", -5);
        AddLine(1, "P1", "OV", -5, "10.00");
        // Yesterday, today and three days ahead: only the last counts as future, so an appointment
        // of today is left out.
        for (int days : {-1, 0, 3})
            Add(*Data().Appt, {{"PATIENT", "P1"}, {"CLIENT", "P1"}, {"DATE", kToday.addDays(days)},
                               {"TIME", 900}, {"PROCEDURE", "OV"}, {"REPEAT", 0}});
        TStatementTestRun run(Template() + Section("[APPOINTMENTDETAIL",
                                                   R"(["AP="+APPOINTMENT:DATE,0,0,3,,1];)"));
        run.Run.Options.FutureAppointments = true;
        // Set to the same pattern as the program's short date, because the expected text is made
        // with DateToShortText.
        run.Run.DateFormat = QStringLiteral("MM/dd/yyyy");
        const QStringList texts = RunPlain(run);
        QCOMPARE(Starting(texts, "AP="), QStringList{"AP=" + DateToShortText(kToday.addDays(3))});
    }

    // A ledger names each patient; with page breaks each starts a page; "Show Ledger Only"
    // ends each with the ledger total instead of the aging.
    void ledgerNamesEachPatient()
    {
        for (const char *code : {"PA", "PB"}) {
            AddPatient(code);
            // The bill number follows the second letter of the code: PA gets bill 1 and PB bill 2.
            const int bill = code[1] == 'A' ? 1 : 2;
            AddBill(bill, code, -3);
            AddLine(bill, code, "OV", -3, "20.00");
        }
        const QString text = Template()
                             + Section("[CLIENTNAME", R"(["CN="+CLIENT:CODE,0,0,3,,1];)")
                             + Section("[LEDGERTOTAL", R"(["LT="+{BALANCE},0,0,3,,1];)");
        TStatementTestRun run(text);
        run.Run.Options.LedgerMode = true;
        run.Run.Options.IncludePaidBills = true;
        run.Run.Options.PageBreakBetweenPatients = true;
        run.Run.Options.LedgerOnly = true;
        const QStringList texts = RunPlain(run);
        QCOMPARE(Starting(texts, "CN="), (QStringList{"CN=PA", "CN=PB"}));
        QCOMPARE(CountStarting(texts, "LT="), 2);
        QCOMPARE(CountStarting(texts, "A1="), 0);
        // Two patients need one page end, the one between them; a break before the first or after
        // the last would make it more.
        QCOMPARE(StoredPageEnds(*run.Report), 1);
    }

    // Three accounts: page breaks inside the detail, the current-detail values and the
    // dunning message are each account's own.
    void accountsStayApart()
    {
        for (const char *code : {"PA", "PB", "PC"})
            AddPatient(code);
        AddBill(1, "PA", -130);
        AddLine(1, "PA", "OV", -130, "100.00");
        AddBill(2, "PB", -5);
        AddLine(2, "PB", "OV", -5, "50.00");
        AddLine(2, "PB", "PMT", -5, "-50.00");
        AddBill(3, "PC", -3);
        AddLine(3, "PC", "OV", -3, "20.00");
        QString text = Template();
        const QString detail = QStringLiteral(R"(["D="+DETAIL:EXTENDED,0,0,3,,1];)");
        // A page break after every detail line makes the report change pages in the middle of an
        // account, where values kept for the current line could get lost or leak into the next
        // account.
        text.replace(detail, detail + QStringLiteral("\n[PAGEBREAK]"));
        TStatementTestRun run(text);
        run.Run.Options.Dunning = true;
        run.Run.Options.Bills = TStatementOptions::TBills::All;
        const QStringList texts = RunPlain(run);
        // PA and PC have one line each and PB has two, a charge and a payment that cancel out. PB
        // still prints, with a balance of 0.00 that must not be PA's 100.00 left over.
        QCOMPARE(CountStarting(texts, "D="), 4);
        QCOMPARE(Starting(texts, "CB="),
                 (QStringList{"CB=" + Money("100.00"), "CB=" + Money("0.00"),
                              "CB=" + Money("20.00")}));
        // The 130-day-old charge earns PA the fifth message; PB and PC owe nothing old and get the
        // first. Both messages were set before the case.
        QCOMPARE(Starting(texts, "DUN="),
                 (QStringList{"DUN=Seriously overdue", "DUN=Thank you", "DUN=Thank you"}));
    }

    void billingLogOncePerBillAndDay()
    {
        AddPatient("P1", {{"FIRSTNAME", "Ann"}, {"LASTNAME", "Lee"}});
        AddBill(1, "P1", -5);
        AddLine(1, "P1", "OV", -5, "10.00");
        AddLine(1, "P1", "OV", -4, "15.00");
        AddBill(2, "P1", -3);
        AddLine(2, "P1", "OV", -3, "20.00");
        // Every call makes a new run, so what keeps an entry from being doubled has to be read
        // from the stored log.
        const auto print = [this] {
            TStatementTestRun run(Template());
            run.Run.Options.CreateBillingLog = true;
            RunPlain(run);
        };
        print();
        print();
        // Bill 1 has two lines but gets one entry, and printing again on the same day adds none:
        // two bills, two rows.
        QCOMPARE(CountRows(*Data().BillHistory), 2);
        SetDateClock([] { return kToday.addDays(1); });
        print();
        // The clock goes back before anything is compared, so a failed check cannot leave the
        // later cases a day ahead.
        SetDateClock([] { return kToday; });
        QCOMPARE(CountRows(*Data().BillHistory), 4);
        auto history = OwnCursor(*Data().BillHistory, "INVOICE");
        // The log entry is looked up by bill number and day together, here the entry of the first
        // day.
        QVERIFY(history->FindKey({1, kToday}));
        const auto text = [&history](const char *field) {
            return history->FieldByName(QLatin1String(field)).AsString().trimmed();
        };
        QCOMPARE(text("DESC"), u"Ann Lee");
        QCOMPARE(text("BILL_CODE"), u"P1");
        QCOMPARE(text("BILL_TYPE"), u"0");
        QCOMPARE(text("RPT_CODE"), u"STMT1");
        // The column holds as much of the method as its width allows.
        QVERIFY(!text("METHOD").isEmpty());
        QVERIFY(QStringLiteral("Patient Statement").startsWith(text("METHOD")));
    }

    void cancelEndsWithTotalsAndNotice()
    {
        for (const char *code : {"PA", "PB"}) {
            AddPatient(code);
            AddBill(code[1] == 'A' ? 1 : 2, code, -3);
            AddLine(code[1] == 'A' ? 1 : 2, code, "OV", -3, "20.00");
        }
        TStatementTestRun run(Template());
        int asked = 0;
        // The first question is answered no and the second yes, so PA is printed and the run stops
        // before PB.
        const QStringList texts = RunPlain(run, [&asked] { return ++asked > 1; });
        QCOMPARE(CountStarting(texts, "D="), 1);
        QVERIFY(texts.size() >= 2);
        // R2= is the last cell of the report totals. Standing right before the notice, it shows
        // that the totals are still printed after a cancel; the size check above keeps the index
        // from going below zero.
        QVERIFY(texts.at(texts.size() - 2).startsWith(u"R2="));
        QCOMPARE(texts.last(), u"** PRINTING CANCELLED **");
    }

    // ---- the window

    // A date that is not one stops the run before a report form or a table copy exists.
    void badDatesStartNothing_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("message");
        QTest::newRow("balance forward date")
            << "MaskEditBalanceForwardDate" << "Invalid date entered.";
        QTest::newRow("service date") << "MaskEditDate2" << "Invalid date entered.";
        QTest::newRow("effective date") << "MaskEditEffectiveDate"
                                        << "Invalid effective date entered.";
    }
    void badDatesStartNothing()
    {
        QFETCH(QString, edit);
        QFETCH(QString, message);
        AddTemplate("STMT1", "S", Template());
        // Collects the messages so that they can be compared afterwards and no message box waits
        // for a click.
        TMessageRecorder recorder;
        TPrintCustomStatementForm *form = Open(false);
        form->MaskEditForm->setText("STMT1");
        // The box is found by the object name given in the row. Month 13 and day 45 do not exist,
        // so the text cannot be read as a date.
        form->findChild<QLineEdit *>(edit)->setText("13/45/2026");
        QVERIFY(Preview(form).isEmpty());
        QCOMPARE(Texts(recorder), QStringList{message});
        // Neither the report nor the run's copy of the line table was made, so the date was
        // refused before any work began.
        QVERIFY(!form->Report);
        QVERIFY(!form->Run.TableTran);
    }

    void failuresStartNothing()
    {
        // The form exists but has type C, and the window takes it for no statement form.
        AddTemplate("COLS", "C", Template());
        TMessageRecorder recorder;
        TPrintCustomStatementForm *form = Open(false);
        form->MaskEditForm->setText("COLS");
        QVERIFY(Preview(form).isEmpty());
        QCOMPARE(recorder.Last().text, u"Invalid statement form.");
        QVERIFY(!form->Run.TableTran);

        AddTemplate("STMT1", "S", Template());
        // The same window is used again with a valid form, so only the effective date can stop the
        // run now.
        form->MaskEditForm->setText("STMT1");
        form->MaskEditEffectiveDate->setText("13/45/2026");
        QVERIFY(Preview(form).isEmpty());
        QCOMPARE(recorder.Last().text, u"Invalid effective date entered.");
        QCOMPARE(recorder.Last().type, mtError);
        QVERIFY(!form->Report);
        QVERIFY(!form->Run.TableTran);
        // The focus can be seen only while the window is the active one, so having the first tab
        // in front is accepted too.
        QCOMPARE(QApplication::focusWidget() == form->MaskEditEffectiveDate
                     || form->PageControl1->currentIndex() == 0,
                 true);
    }

    // One patient asked for with the family combined prints the whole family's statement.
    void onePatientWidensToTheFamily()
    {
        AddTemplate("STMT1", "S", Template());
        AddPatient("GP");
        AddPatient("P1", {{"CLIENT", "GP"}, {"CLIENTTYPE", "P"}});
        AddBill(1, "GP", -3);
        AddLine(1, "GP", "OV", -3, "20.00");
        // Added directly because the line belongs to P1 while its client is GP; AddLine would
        // store P1 as both.
        Add(*Data().Tran, {{"INVOICE", 1}, {"CLIENT", "GP"}, {"PATIENT", "P1"}, {"CODE", "OV"},
                           {"DATE", kToday.addDays(-2)}, {"EXTENDED", Amount("10.00")},
                           {"AMOUNT", Amount("10.00")}, {"EMPLOYEE", "DR1"}});
        TPrintCustomStatementForm *form = Open(false);
        form->MaskEditForm->setText("STMT1");
        form->MaskEditPatient1->setText("P1");
        form->MaskEditPatient2->setText("P1");
        form->CheckBoxFamily->setChecked(true);
        // Both lines print although the range names P1 alone: GP's 20.00 and then P1's 10.00.
        QCOMPARE(Starting(Preview(form), "D="),
                 (QStringList{"D=" + Money("20.00"), "D=" + Money("10.00")}));
    }

    void settingsWrittenBackAndShown()
    {
        AddTemplate("STMT1", "S", Template());
        AddTemplate("EST1", "S", Template());
        AddTemplate("LEDG1", "S", Template());
        // The option string is 84 blanks and an X, so position 85, the one for ordering the ledger
        // by item, is on, and the string ends before position 90.
        SetFirm({{"STMT_FORM1", "STMT1"}, {"STMT_FORM2", "EST1"}, {"STMT_MIN", Amount("5.00")},
                 {"STMT_PMIN", Amount("2.00")}, {"STMT_LOG", true}, {"STMT_NOTES", QVariant()},
                 {"OPTIONS", QString(84, u' ') + u'X'}});

        TPrintCustomStatementForm *form = Open(false);
        QVERIFY(form->CheckBoxPrintNotes->isChecked()); // an empty STMT_NOTES counts as on
        QVERIFY(form->CheckBoxEMailPreview->isChecked());
        form->CheckBoxEMailPreview->setChecked(false);
        // There are no patients in this case, so the run prints nothing; the settings are saved
        // all the same, which is what the case reads back.
        TMessageRecorder nothingQualified;
        Preview(form);
        QCOMPARE(nothingQualified.Last().text,
                 QStringLiteral("No account qualified for a statement."));
        // An 85-character option string was padded before position 90 was set (the engine
        // hands Char values back without their trailing blanks).
        QCOMPARE(FirmText("OPTIONS").size(), 90);
        // Position 90 is index 89. The X there stands for the preview being switched off, so the
        // box comes up unticked at the next opening.
        QCOMPARE(FirmText("OPTIONS").at(89), u'X');
        QVERIFY(!Open(false)->CheckBoxEMailPreview->isChecked());

        form = Open(true);
        QCOMPARE(form->MaskEditLForm->text(), QString());
        // Ticked because of the X at position 85, although the statement run before has written to
        // the same string.
        QVERIFY(form->CheckBoxLGroupItems->isChecked());
        form->MaskEditLForm->setText("LEDG1");
        form->CheckBoxLGroupItems->setChecked(false);
        Preview(form);
        // Filled up with blanks before the look-up, since the stored value may come back shorter;
        // position 85 is now blank because the box was unticked.
        QCOMPARE(FirmText("OPTIONS").leftJustified(250).at(84), u' ');
        QCOMPARE(FirmText("LEDGR_FORM").trimmed(), u"LEDG1");
        QVERIFY(!Open(true)->CheckBoxLGroupItems->isChecked());

        form = Open(false, true);
        QCOMPARE(form->MaskEditForm->text(), u"EST1");
        // An estimate run takes its form from STMT_FORM2, shows no minimum balance and hides the
        // log box, whatever the practice has stored for statements.
        QCOMPARE(form->MaskEditBalance->text(), QString());
        QVERIFY(form->CheckBoxLog->isHidden());
        QVERIFY(!form->CheckBoxLog->isChecked());
        Preview(form);
        QCOMPARE(FirmText("STMT_FORM2").trimmed(), u"EST1");
        // The empty box of the estimate run must not be saved over the statement's minimum of
        // 5.00.
        QCOMPARE(Data().Firm->FieldByName("STMT_MIN").AsMoney(), MoneyOf("5.00"));

        form = Open(false);
        // Opening for statements again drops the estimate mode and brings back the form, both
        // minimums and the log box from the practice record.
        QVERIFY(!form->EstimateMode);
        QCOMPARE(form->MaskEditForm->text(), u"STMT1");
        QCOMPARE(form->MaskEditBalance->text(), u"5.00");
        QCOMPARE(form->MaskEditPatientBalance->text(), u"2.00");
        QVERIFY(!form->CheckBoxLog->isHidden());
        QVERIFY(form->CheckBoxLog->isChecked());
    }

    void optionInterlocks()
    {
        TPrintCustomStatementForm *form = Open(false);
        // Ticking the order by item also ticks the summarized patient payments, and unticking
        // those takes the item box back. click() is used because it sends the clicked signal as a
        // user's click does, which setChecked does not.
        form->CheckBoxItem->click();
        QVERIFY(form->CheckBoxPatientPayments->isChecked());
        form->CheckBoxPatientPayments->click();
        QVERIFY(!form->CheckBoxItem->isChecked());

        const std::pair<QComboBox *, QCheckBox *> pairs[] = {
            {form->ComboBoxSubTotal, form->CheckBoxGroupItems},
            {form->ComboBoxLSubTotal, form->CheckBoxLGroupItems}};
        for (const auto &[subtotal, groupItems] : pairs) {
            groupItems->setChecked(false);
            subtotal->setCurrentIndex(1);
            groupItems->click();
            QCOMPARE(subtotal->currentIndex(), 0);
            subtotal->setCurrentIndex(1);
            // Setting the index in code does not send this signal, which Qt keeps for a choice
            // made by the user, so it is sent by hand. Choosing a patient subtotal then has to
            // untick the order by item.
            emit subtotal->activated(1);
            QVERIFY(!groupItems->isChecked());
        }
    }

    // Each date of the ranges has its step buttons right beside it: "From" between its box
    // and "To:", "To" after its own box, on the statement and the ledger pages alike.
    void dateStepButtonsStandByTheirDates()
    {
        for (const bool ledger : {false, true}) {
            TPrintCustomStatementForm *form = Open(ledger);
            form->show();
            QTabWidget *pages = ledger ? form->PageControl2 : form->PageControl1;
            pages->setCurrentIndex(1); // "Ranges to Print"
            // The positions are compared only after the window is shown, since the layout has not
            // placed the widgets before that.
            QVERIFY(QTest::qWaitForWindowExposed(form));
            QLineEdit *from = ledger ? form->MaskEditLDate1 : form->MaskEditDate1;
            QLineEdit *to = ledger ? form->MaskEditLDate2 : form->MaskEditDate2;
            const auto left = [form](QWidget *widget) {
                return widget->mapTo(form, QPoint(0, 0)).x();
            };
            for (QLineEdit *edit : {from, to}) {
                // Cutting the eight letters of "MaskEdit" leaves the part that the box shares with
                // its buttons: "MaskEditLDate1" gives "LDate1" and so "SpinButtonUpLDate1".
                const QString suffix = edit->objectName().mid(8);
                for (const QString &name : {QStringLiteral("SpinButtonUp") + suffix,
                                            QStringLiteral("SpinButtonDown") + suffix}) {
                    auto *button = form->findChild<QToolButton *>(name);
                    QVERIFY2(button, qPrintable(name));
                    QVERIFY2(left(button) >= left(edit) + edit->width(), qPrintable(name));
                    if (edit == from)
                        QVERIFY2(left(button) + button->width() <= left(to), qPrintable(name));
                }
            }
            // Each pair steps its own date a day, across a month's end.
            const auto click = [form](const QString &name) {
                QTest::mouseClick(form->findChild<QToolButton *>(name), Qt::LeftButton);
            };
            // 2024 is a leap year: one step up from 02/29 is 03/01, and two steps down from 03/01
            // pass 02/29 and end at 02/28.
            from->setText(QStringLiteral("02/29/2024"));
            to->setText(QStringLiteral("03/01/2024"));
            click(QStringLiteral("SpinButtonUp") + from->objectName().mid(8));
            QCOMPARE(from->text(), QStringLiteral("03/01/2024"));
            click(QStringLiteral("SpinButtonDown") + to->objectName().mid(8));
            click(QStringLiteral("SpinButtonDown") + to->objectName().mid(8));
            QCOMPARE(to->text(), QStringLiteral("02/28/2024"));
            // Checked again after the other pair was used, to show that stepping "To" leaves
            // "From" alone.
            QCOMPARE(from->text(), QStringLiteral("03/01/2024"));
            form->close();
        }
    }

    void guarantorPickFillsABlankTo()
    {
        Add(*Data().Contact, {{"TYPE", "G"}, {"CODE", "GUAR1"}, {"LASTNAME", "Garner"}});
        TPrintCustomStatementForm *form = Open(false);
        const auto pick = [form] {
            // Accepts the list once it is up.
            QTimer accept;
            // PickInto does not return until the list is closed, so a timer looks every 10 ms and
            // presses OK once the list is visible. The timer is local and stops when the pick is
            // over.
            QObject::connect(&accept, &QTimer::timeout, [] {
                if (ContactList && ContactList->isVisible())
                    ContactList->BitBtnOKClick();
            });
            accept.start(10);
            return form->PickInto(form->MaskEditClient1);
        };
        form->MaskEditClient1->setText("GUAR1");
        QVERIFY(pick());
        // A blank "To" takes over the guarantor picked for "From"; the second pick below finds ZZZ
        // there and must leave it.
        QCOMPARE(form->MaskEditClient2->text(), u"GUAR1");
        form->MaskEditClient2->setText("ZZZ");
        QVERIFY(pick());
        QCOMPARE(form->MaskEditClient2->text(), u"ZZZ");
    }

    void billOpensTheWindowOnItsAccount()
    {
        TBillPrintRequest request;
        request.Kind = TBillPrintRequest::Statement;
        request.EstimateMode = true;
        // Both ends of each range get the same value, so the window covers just this bill and its
        // account.
        request.InvoiceFrom = request.InvoiceTo = 42;
        request.ClientFrom = request.ClientTo = "G1";
        request.PatientFrom = request.PatientTo = "P1";
        OpenStatementForBill(request);
        auto *form = qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(58));
        QVERIFY(form && !form->LedgerShown());
        QVERIFY(form->EstimateMode);
        QCOMPARE(form->MaskEditClient2->text(), u"G1");
        QCOMPARE(form->MaskEditPatient1->text(), u"P1");
        QCOMPARE(form->MaskEditInvoice1->text(), u"42");
        QCOMPARE(form->MaskEditInvoice2->text(), u"42");

        // The same window is switched over while it is still open. The request still has its
        // estimate mode set, yet the ledger must not take it on.
        request.Kind = TBillPrintRequest::Ledger;
        OpenStatementForBill(request);
        QVERIFY(form->LedgerShown());
        QVERIFY(!form->EstimateMode);
        QCOMPARE(form->MaskEditLPatient2->text(), u"P1");
        QCOMPARE(form->MaskEditLInvoice1->text(), u"42");

        // Closing releases the window: the next opening makes a fresh one.
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The array counts from 0 and the registry numbers from 1, so index 57 and number 58 are
        // the same window.
        QVERIFY(!RegisteredFormCreated[57]);
        QVERIFY(!RegisteredForm(58));
    }

    void eStatementsCarryTheirMarks()
    {
        AddTemplate("STMT1", "S", Template());
        AddPatient("PA", {{"EMAIL_STMT", true}, {"EMAIL", "ann@example.com"},
                          {"SS", "123-45-6789"}});
        AddPatient("PB");
        AddBill(1, "PA", -3);
        AddLine(1, "PA", "OV", -3, "20.00");
        AddBill(2, "PB", -3);
        AddLine(2, "PB", "OV", -3, "30.00");
        TPrintCustomStatementForm *form = Open(false);
        form->MaskEditForm->setText("STMT1");
        // The minimum balance is emptied so that no account is left out because of what it owes.
        form->MaskEditBalance->clear();
        form->CheckBoxEMailPreview->setChecked(true);
        TMessageRecorder recorder;
        ReportForm = nullptr;
        // The e-statement command, not the normal preview: only PA takes e-statements, so PB's
        // 30.00 must not be printed.
        form->Button1Click();
        QCOMPARE(recorder.Count(), 0);
        QPointer<TReportForm> report = ReportForm;
        QVERIFY(report);
        QList<TStoredItem> marks;
        // The marks are copied before the report is closed, because the report and its items are
        // gone after that. One mark is expected, holding the patient's code and mail address.
        for (const TStoredItem &item : StoredItems(*report))
            if (item.code == picEmailMark)
                marks << item;
        QCOMPARE(StoredTextList(*report).filter("D="), QStringList{"D=" + Money("20.00")});
        report->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(marks.size(), 1);
        QVERIFY(marks.first().text.contains("PA"));
        QVERIFY(marks.first().text.contains("ann@example.com"));
    }

    // A statement is mailed to the party it is printed for (the family's head, named on a
    // family's statement and on each member's own), by that party's flag, address and
    // lock digits, never a member's; a patient who is their own account gets theirs. The
    // run goes as staff send it: the e-statement command, then "Email Statements..." in
    // the preview; the mail seam keeps each message's address and attachment.
    void statementMailGoesToWhomItIsPrintedFor_data()
    {
        QTest::addColumn<bool>("combine");
        QTest::addColumn<QString>("patient"); // the patient range, from = to
        QTest::addColumn<QString>("flags");   // who takes e-statements: Head, Members, Lone
        QTest::addColumn<QStringList>("sentTo");
        QTest::addColumn<QString>("lock");
        const QString head = QStringLiteral("head@example.com");
        QTest::newRow("family, the head's flag") << true << "" << "H" << QStringList{head}
                                                 << "3333";
        QTest::newRow("family, the members' flags") << true << "" << "M" << QStringList{} << "";
        // Every one of the three statements, the head's own and those of the two members, goes to
        // the head, so the same address appears three times.
        QTest::newRow("each alone, the head's flag")
            << false << "" << "H" << QStringList{head, head, head} << "3333";
        QTest::newRow("each alone, the members' flags")
            << false << "" << "M" << QStringList{} << "";
        // The range names member M1, but the statement is addressed to the head and is mailed by
        // the head's flag and locked with the head's digits.
        QTest::newRow("a member's bill, the head's flag") << false << "M1" << "H"
                                                          << QStringList{head} << "3333";
        QTest::newRow("a member's bill, the members' flags")
            << false << "M1" << "M" << QStringList{} << "";
        QTest::newRow("a patient of their own")
            << false << "LONE" << "L" << QStringList{"lone@example.com"} << "5555";
    }
    void statementMailGoesToWhomItIsPrintedFor()
    {
        QFETCH(bool, combine);
        QFETCH(QString, patient);
        QFETCH(QString, flags);
        QFETCH(QStringList, sentTo);
        QFETCH(QString, lock);
        // qpdf is an outside program and the case fails without it, since the locks of the files
        // could not be checked.
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        QVERIFY2(!qpdf.isEmpty(), "qpdf reads the locks of the files sent");
        AddTemplate("STMT1", "S", Template());
        SetFirm({{"EMAIL_HOST", "127.0.0.1"}, {"ESTMT_SUB", "Your statement"}});
        // Makes the fields of one person. The flag is on when the row's letters contain this
        // person's letter; a guarantor's code makes the person a member of that family, and
        // without one they are their own account.
        const auto person = [&flags](const char *flag, const char *address, const char *ss,
                                     const char *guarantor = nullptr) {
            QVariantMap values{{"EMAIL_STMT", flags.contains(QLatin1String(flag))},
                               {"EMAIL", address}, {"SS", ss}};
            if (guarantor)
                values.insert({{"CLIENT", guarantor}, {"CLIENTTYPE", "P"}});
            return values;
        };
        AddPatient("000364", person("H", "head@example.com", "111-22-3333"));
        AddPatient("M1", person("M", "m1@example.com", "444-55-6666", "000364"));
        AddPatient("M2", person("M", "m2@example.com", "777-88-9999", "000364"));
        AddPatient("LONE", person("L", "lone@example.com", "123-45-5555"));
        AddBill(1, "000364", -3);
        // One bill of the head with a line for each of the three people: it prints as a single
        // statement when the family is combined and as one for each person when it is not.
        for (const char *code : {"000364", "M1", "M2"})
            Add(*Data().Tran, {{"INVOICE", 1}, {"CLIENT", "000364"}, {"PATIENT", code},
                               {"CODE", "OV"}, {"DATE", kToday.addDays(-3)},
                               {"EXTENDED", Amount("10.00")}, {"AMOUNT", Amount("10.00")},
                               {"EMPLOYEE", "DR1"}});
        AddBill(2, "LONE", -3);
        AddLine(2, "LONE", "OV", -3, "20.00");

        TPrintCustomStatementForm *form = Open(false);
        form->MaskEditForm->setText("STMT1");
        form->MaskEditBalance->clear();
        form->CheckBoxFamily->setChecked(combine);
        form->MaskEditPatient1->setText(patient);
        form->MaskEditPatient2->setText(patient);
        // The page holding the button is brought to the front, because the mouse click below needs
        // a visible button.
        form->PageControl1->setCurrentWidget(form->Button1->parentWidget());
        form->CheckBoxEMailPreview->setChecked(true);
        TMessageRecorder messages; // "No account qualified ..." when none takes them
        ReportForm = nullptr;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QPointer<TReportForm> report = ReportForm;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Having no report is right only in the rows where nobody is to get mail.
        QVERIFY(report || sentTo.isEmpty());

        QTemporaryDir kept;
        // Declared after the folder and so destroyed before it: the copies kept by the seam are
        // there for as long as the seam is.
        TStatementMailSeam seam(kept.path());
        if (report) {
            auto *send = report->findChild<QPushButton *>(QStringLiteral("BitBtnEmailStatements"));
            QVERIFY(send && send->isVisible());
            QTest::mouseClick(send, Qt::LeftButton);
            QVERIFY(seam.Ended());
            // The seam holds the number of messages as text, so the expected size is turned into
            // text as well.
            QCOMPARE(seam.Count, QString::number(sentTo.size()));
            report->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Outside the condition above, so that the rows without a report also prove that nothing
        // was sent.
        QCOMPARE(seam.Addresses(), sentTo);

        // Asks qpdf for the number of pages with the given password; an exit code of 0 within a
        // minute means that the file opened.
        const auto opens = [&qpdf](const QString &file, const QString &password) {
            QProcess check;
            check.start(qpdf, {QStringLiteral("--password=") + password,
                               QStringLiteral("--show-npages"), file});
            return check.waitForFinished(60000) && check.exitStatus() == QProcess::NormalExit
                   && check.exitCode() == 0;
        };
        for (const TStatementMailSeam::TSent &sent : std::as_const(seam.Sent)) {
            QVERIFY2(opens(sent.Copy, lock), qPrintable(sent.Copy));
            // The lock is the last four digits of the SS of the person the mail goes to, 3333 from
            // 111-22-3333. No password at all and the members' own digits, 6666 and 9999, must all
            // fail.
            for (const char *other : {"", "6666", "9999"})
                QVERIFY2(!opens(sent.Copy, QLatin1String(other)), other);
        }
        if (!sentTo.isEmpty()) {
            const QString code = patient == u"LONE" ? patient : QStringLiteral("000364");
            // The list's first line names the account the statement is printed for: in the rows
            // for M1 that is the head's code, not M1.
            QCOMPARE(seam.Lines.split(u'\n').first(),
                     QStringLiteral("P %1 %2").arg(code, sentTo[0]));
        }
    }

    // Only an e-statement run with "Preview Statements Before Sending" off goes to the
    // e-mail command at once; "Previe&w" always previews.
    void eStatementsSendWithoutPreviewOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("eStatements");
        QTest::addColumn<bool>("previewBox");
        QTest::addColumn<bool>("sent");
        QTest::newRow("e-statements previewed") << true << true << false;
        QTest::newRow("e-statements sent at once") << true << false << true;
        QTest::newRow("preview with the box off") << false << false << false;
    }
    void eStatementsSendWithoutPreviewOnlyWhenAsked()
    {
        QFETCH(bool, eStatements);
        QFETCH(bool, previewBox);
        QFETCH(bool, sent);
        AddTemplate("STMT1", "S", Template());
        AddPatient("PA", {{"EMAIL_STMT", true}, {"EMAIL", "ann@example.com"},
                          {"SS", "123-45-6789"}});
        AddBill(1, "PA", -3);
        AddLine(1, "PA", "OV", -3, "20.00");
        TPrintCustomStatementForm *form = Open(false);
        form->MaskEditForm->setText("STMT1");
        // Set in all three rows, also for the normal preview, where an unticked box must make no
        // difference.
        form->CheckBoxEMailPreview->setChecked(previewBox);
        TMessageRecorder recorder;
        // Records the e-mail options dialog and cancels it, so the case ends there without a
        // message being sent.
        TDialogRecorder dialogs; // the e-mail options, cancelled
        ReportForm = nullptr;
        if (eStatements)
            form->Button1Click();
        else
            form->BitBtnPreviewClick();
        QPointer<TReportForm> report = ReportForm;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(dialogs.Count() == 1 && dialogs.Dialogs()[0].title == u"Email Document", sent);
        // Sending at once leaves no preview behind, so a report and the e-mail dialog exclude each
        // other.
        QCOMPARE(report.isNull(), sent);
        if (report)
            report->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Another workstation holding the practice record does not stop the run; the record
    // is left neither in edit nor held here.
    void settingsHeldElsewhereStillPrint()
    {
        AddTemplate("STMT1", "S", Template());
        AddPatient("P1");
        AddBill(1, "P1", -3);
        AddLine(1, "P1", "OV", -3, "20.00");
        TConnectionParams params = m_practice.Fixture().Engine().Params();
        // A second connection under another holder's name acts as the other workstation; its Edit
        // below takes the practice record and keeps it during the run.
        params.Holder = QStringLiteral("OTHER");
        TDatabase other(params);
        TTable otherFirm(&other);
        otherFirm.SetTableName(Data().Firm->TableName());
        otherFirm.Open();
        otherFirm.First();
        otherFirm.Edit();

        TMessageRecorder recorder;
        TPrintCustomStatementForm *form = Open(false);
        form->MaskEditForm->setText("STMT1");
        // A changed setting gives the run something to save, and the held record prevents exactly
        // that saving.
        form->CheckBoxDunning->setChecked(true);
        QCOMPARE(Starting(Preview(form), "D="), QStringList{"D=" + Money("20.00")});
        QCOMPARE(recorder.Count(), 0);
        QCOMPARE(Data().Firm->State(), TDataSetState::Browse);
        otherFirm.Cancel();
        // This second Edit would be refused if the run had kept a hold on the record.
        otherFirm.Edit(); // free again: this workstation holds nothing
        otherFirm.Cancel();
        Data().Firm->Refresh();
        // Read again from storage: the ticked dunning box was not saved, although the statement
        // was printed without a message.
        QVERIFY(!Data().Firm->FieldByName("STMT_MSG").AsBoolean());
    }

    // A field box lists the fields of the table its row's file names.
    void fieldBoxesListTheFileFields()
    {
        TPrintCustomStatementForm *form = Open(false);
        form->ComboBoxFile[0]->setCurrentIndex(form->ComboBoxFile[0]->findText("Patient"));
        // The field list is filled when the box drops down, so each change of the file needs this
        // call before the list is searched.
        form->ComboBoxField[0]->OnDropDown();
        QVERIFY(form->ComboBoxField[0]->findText("LASTNAME") >= 0);
        // The first entry is not the patient file, so its list must no longer hold LASTNAME from
        // the drop-down before.
        form->ComboBoxFile[0]->setCurrentIndex(0);
        form->ComboBoxField[0]->OnDropDown();
        QCOMPARE(form->ComboBoxField[0]->findText("LASTNAME"), -1);
    }

    void ledgerTabOpensTheLedger()
    {
        // Opened for estimates first, so that the ledger has a window to take over and an estimate
        // mode to drop.
        Open(false, true);
        OpenLedgerPrint({QStringLiteral("G1"), QStringLiteral("P1")});
        auto *form = qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(58));
        QVERIFY(form);
        QVERIFY(form->LedgerShown());
        QVERIFY(!form->EstimateMode);
        QCOMPARE(form->windowTitle(), u"Print Patient Ledger");
        for (QLineEdit *edit : {form->MaskEditLClient1, form->MaskEditLClient2})
            QCOMPARE(edit->text(), u"G1");
        for (QLineEdit *edit : {form->MaskEditLPatient1, form->MaskEditLPatient2})
            QCOMPARE(edit->text(), u"P1");
    }

    // The ledger's "Service Date" ages a line by its own date.
    void ledgerAgesByMeaning()
    {
        AddTemplate("LEDG1", "S", Template());
        AddPatient("P1");
        AddBill(1, "P1", -100);
        // The line is 10 days old on a bill of 100 days. Aged by its own date the 70.00 is in the
        // first period; by the bill's date it would be in the fourth.
        AddLine(1, "P1", "OV", -10, "70.00");
        TPrintCustomStatementForm *form = Open(true);
        form->MaskEditLForm->setText("LEDG1");
        form->CheckBoxLPaid->setChecked(true);
        form->ComboBoxLAgingFrom->setCurrentIndex(1);
        const QStringList texts = Preview(form);
        QCOMPARE(Starting(texts, "A1="), QStringList{"A1=" + Money("70.00")});
    }

    // The run reads the bills of its kind: the practice's, the estimates or the archives.
    void billsFromTheTablesOfTheRun_data()
    {
        QTest::addColumn<bool>("ledger");
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("printed");
        QTest::newRow("statement") << false << false << false << "11.00";
        QTest::newRow("estimate statement") << false << true << false << "22.00";
        QTest::newRow("ledger") << true << false << false << "11.00";
        QTest::newRow("archived ledger") << true << false << true << "33.00";
    }
    void billsFromTheTablesOfTheRun()
    {
        QFETCH(bool, ledger);
        QFETCH(bool, estimate);
        QFETCH(bool, archived);
        QFETCH(QString, printed);
        // These two tables are not cleared between cases, so rows of an earlier row of cases have
        // to go here.
        for (TTable *table : {Data().ArchiveInvoice, Data().ArchiveTran})
            ClearRows(*table);
        AddTemplate("STMT1", "S", Template());
        AddPatient("P1");
        AddBill(1, "P1", -3);
        AddLine(1, "P1", "OV", -3, "11.00");
        // Each pair of tables gets the same bill number with an amount of its own, so the printed
        // amount tells which pair was read.
        AddBill(1, "P1", -3, Data().Estimate);
        AddLine(1, "P1", "OV", -3, "22.00", Data().EstimateDetail);
        AddBill(1, "P1", -3, Data().ArchiveInvoice);
        AddLine(1, "P1", "OV", -3, "33.00", Data().ArchiveTran);
        TPrintCustomStatementForm *form = Open(ledger, estimate);
        (ledger ? form->MaskEditLForm : form->MaskEditForm)->setText("STMT1");
        form->CheckBoxLPaid->setChecked(true);
        form->CheckBoxArchive->setChecked(archived);
        QCOMPARE(Starting(Preview(form), "D="),
                 QStringList{"D=" + Money(printed.toLatin1().constData())});
    }

    // "Order by Item Number" wins over "Subtotal by Patient" however both came to be set.
    void itemOrderLeavesNoPatientSubtotals_data()
    {
        QTest::addColumn<bool>("groupItems");
        QTest::addColumn<int>("chosen");    // the item index of "Subtotals"
        QTest::addColumn<int>("subtotals"); // patient subtotals printed
        QTest::addColumn<int>("kept");      // STMT_SUB afterwards
        // The three rows: subtotals by patient alone print one; with the order by item they print
        // none and the choice is saved as 0; a choice of 2 together with that order also prints
        // none but is kept.
        QTest::newRow("subtotal by patient") << false << 1 << 1 << 1;
        QTest::newRow("ordered by item number") << true << 1 << 0 << 0;
        QTest::newRow("by item number and bill") << true << 2 << 0 << 2;
    }
    void itemOrderLeavesNoPatientSubtotals()
    {
        QFETCH(bool, groupItems);
        QFETCH(int, chosen);
        QFETCH(int, subtotals);
        QFETCH(int, kept);
        const QString subtotal = QStringLiteral(R"(["PS="+{PATIENTBALANCE},0,0,3,,1];)");
        AddTemplate("SUBT1", "S", Template() + Section("[PATIENTSUBTOTAL", subtotal));
        TMessageRecorder recorder;
        AddPatient("P1");
        AddBill(1, "P1", -3);
        AddLine(1, "P1", "OV", -3, "20.00");
        TPrintCustomStatementForm *form = Open(false);
        form->MaskEditForm->setText("SUBT1");
        // Both controls are set in code, which gets round the handling of a user's click. So the
        // two choices can stand together, and the run itself has to settle which one wins.
        form->ComboBoxSubTotal->setCurrentIndex(chosen);
        form->CheckBoxGroupItems->setChecked(groupItems);
        QCOMPARE(CountStarting(Preview(form), "PS="), subtotals);
        QCOMPARE(Texts(recorder), QStringList());
        QCOMPARE(Data().Firm->FieldByName("STMT_SUB").AsInteger(), kept);
    }

    // ---- the shipped templates

    void shippedTemplatesPrint()
    {
        // The three forms are looked up without being added, since the practice comes with them;
        // each must be a statement form.
        auto header = OwnCursor(*Data().ReportHeader, "CODE");
        for (const char *code : {"STATEMENT", "ESTIMATE", "LEDGER"}) {
            QVERIFY2(header->FindKey({QString::fromLatin1(code)}), code);
            QCOMPARE(header->FieldByName("TYPE").AsString().trimmed(), u"S");
        }
        AddPatient("P1", {{"FIRSTNAME", "Ann"}, {"LASTNAME", "Lee"},
                          {"ADDRESS1", "12 Elm Street"}, {"CITY", "Springfield"}});
        // The bill is 40 days old and the payment brings 80.00 down to 50.00, so the whole balance
        // belongs under "30 Days".
        AddBill(1, "P1", -40);
        AddLine(1, "P1", "OV", -40, "80.00");
        AddLine(1, "P1", "PMT", -20, "-30.00");
        // A new practice's default statement form.
        SetFirm({{"STMT_FORM1", QVariant()}, {"LEDGR_FORM", "LEDGER"},
                 {"OPTIONS", QStringLiteral("    STATEMENT ")}});

        TPrintCustomStatementForm *form = Open(false);
        // With STMT_FORM1 empty, the window takes the form name out of the option string, without
        // the blanks around it.
        QCOMPARE(form->MaskEditForm->text(), u"STATEMENT");
        const QList<TStoredItem> items = PreviewItems(form);
        QStringList texts;
        for (const TStoredItem &item : items)
            if (item.code == picText && !item.text.isEmpty())
                texts << item.text;
        QString statement = texts.join(u'|');
        // The aging row, below its captions, holds the balance in the "30 Days" column and
        // 0.00 under every other period.
        const auto caption = std::find_if(items.begin(), items.end(), [](const TStoredItem &i) {
            // The position of this caption is the anchor for the next step: its row tells where
            // the aging amounts start and its column which amount is the 30-day one.
            return i.text == u"30 Days";
        });
        QVERIFY(caption != items.end());
        QList<TStoredItem> aging;
        for (const TStoredItem &item : items) {
            // Passes over everything at or above the caption's row. The first text below it then
            // fixes the row, and only texts of that same row are gathered.
            if (item.code != picText || item.text.isEmpty() || item.row <= caption->row)
                continue;
            if (aging.isEmpty() || item.row == aging.first().row)
                aging << item;
        }
        QCOMPARE(aging.size(), 5);
        // The amount is matched to its caption by column, so 50.00 under a different period fails
        // even though the sum would be right.
        for (const TStoredItem &item : aging)
            QCOMPARE(item.text, item.col == caption->col ? Money("50.00") : Money("0.00"));
        for (const QString &expected :
             {QStringLiteral("Lakeside Family Practice"), QStringLiteral("Ann Lee"),
              QStringLiteral("12 Elm Street"), QStringLiteral("Office visit"),
              QStringLiteral("Payment"), Money("80.00"), Money("-30.00"), Money("50.00")})
            QVERIFY2(statement.contains(expected), qPrintable(expected + " in " + statement));

        form = Open(true);
        const QString ledger = Preview(form).join(u'|');
        for (const QString &expected : {QStringLiteral("Office visit"), QStringLiteral("Payment"),
                                        Money("80.00"), Money("-30.00")})
            QVERIFY2(ledger.contains(expected), qPrintable(expected + " in " + ledger));

        AddBill(7, "P1", -2, Data().Estimate);
        AddLine(7, "P1", "OV", -2, "125.00", Data().EstimateDetail);
        SetFirm({{"STMT_FORM2", "ESTIMATE"}});
        form = Open(false, true);
        const QString estimate = Preview(form).join(u'|');
        QVERIFY2(estimate.contains(Money("125.00")), qPrintable(estimate));
        // The patient's real bill of 80.00 is still stored, so this shows that the estimate run
        // does not read it.
        QVERIFY(!estimate.contains(Money("80.00")));
    }

    // The main menu's statement and ledger commands open the one window on their own tab
    // set; a second command while it is open takes that window over, cleared, with its
    // estimate mode dropped.
    void menuCommandsOpenTheWindow_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("statements, then ledger") << QStringList{"MenuStatements", "MenuLedger"};
        QTest::newRow("ledger, then statements") << QStringList{"MenuLedger", "MenuStatements"};
    }

    void menuCommandsOpenTheWindow()
    {
        QFETCH(QStringList, commands);
        SetFirm({{"STMT_FORM1", "STATEMENT"}, {"LEDGR_FORM", "LEDGER"}});
        CurrentEmployee = QStringLiteral("CLERK");
        // The clerk's rights are stored before the main window is made, so that the commands run
        // as an employee who holds them.
        QVERIFY(SetEmployeeRights(*Data().Employee, QStringLiteral("CLERK"), {24, 32}));
        // Made before the main window, so it runs after that window is gone, and it also runs when
        // a failed check leaves the case early.
        const auto restore = qScopeGuard([] {
            SetPracticeSecuritySwitch(false);
            CurrentEmployee.clear();
        });
        TMainForm mainForm;
        mainForm.resize(1000, 800);
        mainForm.show();
        // Closed before the main window goes, so that the next opening makes a fresh one.
        const auto closeWindow = qScopeGuard([this] { cleanup(); });
        TMessageRecorder messages;
        QPointer<TPrintCustomStatementForm> opened;
        for (const QString &command : commands) {
            QVERIFY(mainForm.RunCommand(command));
            auto *form = qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(58));
            QVERIFY(form && form->isVisible());
            const auto child = [form](const char *name) {
                return form->findChild<QWidget *>(QLatin1String(name));
            };
            const auto text = [&child](const char *name) {
                return qobject_cast<QLineEdit *>(child(name))->text();
            };
            // From the second command on: it must be the same window as before, with the client
            // boxes emptied and the estimate mode off.
            if (opened) {
                QCOMPARE(form, opened.data());
                QVERIFY(!form->EstimateMode);
                QVERIFY(text("MaskEditClient1").isEmpty());
                QVERIFY(text("MaskEditLClient1").isEmpty());
            }
            const bool ledger = command == u"MenuLedger";
            QCOMPARE(child("PageControl1")->isVisible(), !ledger);
            QCOMPARE(child("PageControl2")->isVisible(), ledger);
            QCOMPARE(form->windowTitle(), ledger ? QStringLiteral("Print Patient Ledger")
                                                 : QStringLiteral("Print Statements"));
            QCOMPARE(text(ledger ? "MaskEditLForm" : "MaskEditForm"),
                     ledger ? QStringLiteral("LEDGER") : QStringLiteral("STATEMENT"));
            // Leaves marks in both tab sets and turns the estimate mode on, so that the next
            // command has something to clear.
            form->MaskEditClient1->setText(QStringLiteral("G1"));
            form->MaskEditLClient1->setText(QStringLiteral("G1"));
            form->EstimateMode = true;
            opened = form;
        }
        QCOMPARE(messages.Count(), 0);
    }
};

QTEST_MAIN(TstStatementRun)
#include "tst_statementrun.moc"
