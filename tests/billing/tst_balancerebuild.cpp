#include "billingfixture.h"

#include "billing/balancerebuild.h"
#include "data/balancereset.h"
#include "data/engine/query.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "shell/mainform.h"
#include "shell/reindexform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QThread>

#include <iostream>

// The balance rebuild: every total of bills, patients and families recomputed from the
// lines, tax lines made again, bills sharing a number repaired, each run guarded against
// other workstations. The other workstation is this program started again.

namespace {

// The balance rebuild's windows set to rows each (as run when 0) while it lasts.
class TWindows
{
public:
    explicit TWindows(int rows)
    {
        if (rows <= 0)
            return;
        TBalanceRebuild::ReadWindow = rows;
        TBalanceRebuild::BillWindow = rows;
        TBalanceRebuild::AccountWindow = rows;
    }
    ~TWindows()
    {
        TBalanceRebuild::ReadWindow = m_read;
        TBalanceRebuild::BillWindow = m_bills;
        TBalanceRebuild::AccountWindow = m_accounts;
    }
    TWindows(const TWindows &) = delete;
    TWindows &operator=(const TWindows &) = delete;

private:
    int m_read = TBalanceRebuild::ReadWindow;
    int m_bills = TBalanceRebuild::BillWindow;
    int m_accounts = TBalanceRebuild::AccountWindow;
};

// "open" keeps a table open; "hold" keeps a row in edit; each until it is killed.
int RunChild()
{
    try {
        if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"hold")
            return HoldChildRow();
        TDatabase db(TEngineFixture::ChildParams());
        TTable table(&db);
        table.SetTableName(qEnvironmentVariable("QUIL_CHILD_TABLE"));
        table.Open();
        std::cout << "READY" << std::endl;
        QThread::sleep(120);
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

TMoney M(const char *text)
{
    return *TMoney::Parse(QLatin1String(text));
}

} // namespace

class TstBalanceRebuild : public QObject
{
    Q_OBJECT

    TBillingFixture m_fx;

    TFileForm &Files() { return *m_fx.Form; }

    std::unique_ptr<QProcess> Station(const QString &mode, TTable &shared, qint64 recno = 0)
    {
        return m_fx.Practice->Engine().StartChild(
            mode, QStringLiteral("FRONT2 on WS2"),
            {{"QUIL_CHILD_TABLE", shared.TableName()},
             {"QUIL_CHILD_RECNO", QString::number(recno)}});
    }

    qint64 Line(qint64 bill, const QString &patient, const QString &client, const QString &type,
                const QDate &date, const QString &code, const char *amount, bool taxable = false,
                const QString &taxFlag = {})
    {
        const bool payment = code == u"PAY";
        return m_fx.Add(*Files().Tran, {{"INVOICE", bill},
                                        {"PATIENT", patient},
                                        {"CLIENT", client},
                                        {"CLIENTTYPE", type},
                                        {"DATE", date},
                                        {"CODE", code},
                                        {"CODE_TYPE", payment ? "PP" : "CH"},
                                        {"AMOUNT", Money(amount)},
                                        {"UNITS", 1},
                                        {"EXTENDED", Money(amount)},
                                        {"TAXABLE", taxable},
                                        {"TAXFLAG", taxFlag}});
    }

    qint64 Bill(qint64 number, const QString &patient, const QString &client,
                const QString &type, const QDate &date, const char *rate,
                const QVariantMap &more = {})
    {
        QVariantMap values{{"INVOICE", number}, {"PATIENT", patient},   {"CLIENT", client},
                           {"CLIENTTYPE", type}, {"DATE", date},         {"TAX_RATE", Money(rate)},
                           {"CHARGES", Money("5.00")}, {"BALANCE", Money("777.00")}};
        values.insert(more);
        return m_fx.Add(*Files().Invoice, values);
    }

    // One money value of the SQL text over the lines table (written as LINES).
    TMoney Sum(const QString &condition)
    {
        TQuery query(Files().Database());
        query.SetSQL(QStringLiteral("SELECT COALESCE(SUM(EXTENDED), 0) AS TOTAL FROM %1 WHERE %2")
                         .arg(SqlTableName(*Files().Tran), condition));
        query.Open();
        return query.Fields(0).AsMoney();
    }

    QDate MaxDate(const QString &condition)
    {
        TQuery query(Files().Database());
        query.SetSQL(QStringLiteral("SELECT MAX(DATE) AS LAST FROM %1 WHERE %2")
                         .arg(SqlTableName(*Files().Tran), condition));
        query.Open();
        return query.Fields(0).AsDate();
    }

    TMoney Money2(TTable &shared, const QString &tag, const QVariantList &key, const char *field)
    {
        TTable cursor(Files().Database());
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(tag);
        cursor.Open();
        if (!cursor.FindKey(key))
            return M("-99999");
        return cursor.FieldByName(QLatin1String(field)).AsMoney();
    }

    QVariant Value(TTable &shared, const QString &tag, const QVariantList &key, const char *field)
    {
        TTable cursor(Files().Database());
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(tag);
        cursor.Open();
        if (!cursor.FindKey(key))
            return QStringLiteral("missing");
        return cursor.FieldByName(QLatin1String(field)).Value();
    }

    // Every stored row of the ledger's tables, as text, in record order.
    QString Checksum()
    {
        QString all;
        for (TTable *table : {Files().Invoice, Files().Tran, Files().Patient, Files().Contact}) {
            TTable cursor(Files().Database());
            CloneTableSettings(cursor, *table);
            cursor.Open();
            for (cursor.First(); !cursor.Eof(); cursor.Next()) {
                for (int i = 0; i < cursor.FieldCount(); ++i)
                    all += cursor.Fields(i).AsString() + u'|';
                all += u'\n';
            }
        }
        return all;
    }

    // The tax lines of a bill: amount and date.
    QList<QPair<TMoney, QDate>> TaxLines(qint64 bill)
    {
        QList<QPair<TMoney, QDate>> found;
        TTable cursor(Files().Database());
        CloneTableSettings(cursor, *Files().Tran);
        cursor.Open();
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            if (cursor.FieldByName("INVOICE").AsInteger() == bill
                && cursor.FieldByName("TAXFLAG").AsString().trimmed() == u"Y") {
                // A tax line that is not whole shows as no amount at all.
                if (cursor.FieldByName("EXTENDED").AsMoney() != cursor.FieldByName("AMOUNT").AsMoney()
                    || cursor.FieldByName("CODE").AsString().trimmed() != u"TAX"
                    || cursor.FieldByName("UNITS").AsDecimal() != TDecimal::FromInteger(1)) {
                    found.append({M("-1"), QDate()});
                    continue;
                }
                found.append({cursor.FieldByName("AMOUNT").AsMoney(),
                              cursor.FieldByName("DATE").AsDate()});
            }
        return found;
    }

    // The practice of the rebuild tests: guarantor G1; P1 its own head, P2 under G1, P3 under
    // P1. Bill 1 of P1 taxable 100.00 at 8.25 without a tax line; bill 2 of P2 taxable 10.50
    // at 5 with a stale tax line; bill 3 of P3 without tax. Every stored total is wrong.
    void Seed()
    {
        m_fx.AddCode("OV", "CH");
        m_fx.AddCode("PAY", "PP");
        m_fx.Add(*Files().Contact, {{"CODE", "G1"}, {"LASTNAME", "Guard"},
                                    {"FAMILY_FEE", Money("12.00")}});
        m_fx.Add(*Files().Patient, {{"CODE", "P1"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                                    {"LASTNAME", "One"}, {"CHARGES", Money("999.00")},
                                    {"FIRST_DATE", QDate(2007, 5, 1)},
                                    {"LAST_PHYS", QDate(2008, 6, 1)},
                                    {"LAST_DATE", QDate(2009, 1, 1)}});
        m_fx.Add(*Files().Patient, {{"CODE", "P2"}, {"CLIENT", "G1"}, {"CLIENTTYPE", "G"},
                                    {"LASTNAME", "Two"}, {"LAST_PMT", Money("1.00")},
                                    {"LAST_PDATE", QDate(2009, 1, 1)}});
        m_fx.Add(*Files().Patient, {{"CODE", "P3"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "P"},
                                    {"LASTNAME", "Three"}});
        Bill(120000001, "P1", "P1", "S", QDate(2008, 1, 10), "8.25");
        Bill(120000002, "P2", "G1", "G", QDate(2008, 3, 1), "5");
        Bill(120000003, "P3", "P1", "P", QDate(2008, 1, 5), "8.25", {{"TAX", Money("3.00")}});
        Line(120000001, "P1", "P1", "S", QDate(2008, 1, 10), "OV", "100.00", true);
        Line(120000001, "P1", "P1", "S", QDate(2008, 2, 1), "PAY", "-30.00");
        Line(120000002, "P2", "G1", "G", QDate(2008, 3, 1), "OV", "10.50", true);
        Line(120000002, "P2", "G1", "G", QDate(2008, 3, 1), "TAX", "9.99", false, "Y");
        Line(120000003, "P3", "P1", "P", QDate(2008, 1, 5), "OV", "40.00");
        Line(120000003, "P3", "P1", "P", QDate(2008, 1, 20), "PAY", "-15.00");
        Line(120000003, "P3", "P1", "P", QDate(2008, 1, 25), "PAY", "-5.00");
    }

    void CheckRebuilt()
    {
        const QString notTax = QStringLiteral("COALESCE(TAXFLAG, ' ') <> 'Y'");
        const QString charge = QStringLiteral("CODE_TYPE NOT IN ('PP', 'IP')");
        const QString payment = QStringLiteral("CODE_TYPE IN ('PP', 'IP')");
        const QMap<qint64, TMoney> taxable{{120000001, M("100.00")}, {120000002, M("10.50")},
                                           {120000003, M("0.00")}};
        const QMap<qint64, TMoney> tax{{120000001, M("8.25")}, {120000002, M("0.52")},
                                       {120000003, M("0.00")}};
        for (qint64 bill : taxable.keys()) {
            const QString of = QStringLiteral("INVOICE = %1 AND %2").arg(bill).arg(notTax);
            const TMoney charges = Sum(of + QStringLiteral(" AND ") + charge);
            const TMoney payments = Sum(of + QStringLiteral(" AND ") + payment);
            TTable &bills = *Files().Invoice;
            QCOMPARE(Money2(bills, "INVOICE", {bill}, "CHARGES"), charges);
            QCOMPARE(Money2(bills, "INVOICE", {bill}, "PAYMENTS"), payments);
            QCOMPARE(Money2(bills, "INVOICE", {bill}, "TAXABLE"), taxable[bill]);
            QCOMPARE(Money2(bills, "INVOICE", {bill}, "TAX"), tax[bill]);
            QCOMPARE(Money2(bills, "INVOICE", {bill}, "BALANCE"), charges + tax[bill] + payments);
        }
        // Tax lines count in the patients' and families' charges.
        for (const QString patient : {"P1", "P2", "P3"}) {
            const QString of = QStringLiteral("PATIENT = '%1'").arg(patient);
            TTable &patients = *Files().Patient;
            const TMoney charges = Sum(of + QStringLiteral(" AND ") + charge);
            const TMoney payments = Sum(of + QStringLiteral(" AND ") + payment);
            QCOMPARE(Money2(patients, "CODE", {patient}, "CHARGES"), charges);
            QCOMPARE(Money2(patients, "CODE", {patient}, "PAYMENTS"), payments);
            QCOMPARE(Money2(patients, "CODE", {patient}, "BALANCE"), charges + payments);
            QCOMPARE(Value(patients, "CODE", {patient}, "LAST_DATE").toDate(),
                     MaxDate(of + QStringLiteral(" AND ") + charge));
            QCOMPARE(Value(patients, "CODE", {patient}, "LAST_PDATE").toDate(),
                     MaxDate(of + QStringLiteral(" AND ") + payment));
        }
        const QString family = QStringLiteral(
            "((CLIENTTYPE = 'S' AND PATIENT = 'P1') OR (CLIENTTYPE = 'P' AND CLIENT = 'P1'))");
        QCOMPARE(Money2(*Files().Patient, "CODE", {"P1"}, "FAMILY_FEE"),
                 Sum(family + QStringLiteral(" AND ") + charge));
        QCOMPARE(Money2(*Files().Patient, "CODE", {"P1"}, "FAMILY_PAY"),
                 Sum(family + QStringLiteral(" AND ") + payment));
        QCOMPARE(Money2(*Files().Patient, "CODE", {"P1"}, "FAMILY_BAL"), M("98.25"));
        QCOMPARE(Money2(*Files().Patient, "CODE", {"P2"}, "FAMILY_FEE"), M("0.00"));
        const QString guarantor = QStringLiteral("CLIENTTYPE = 'G' AND CLIENT = 'G1'");
        QCOMPARE(Money2(*Files().Contact, "CODE", {"G1"}, "FAMILY_FEE"),
                 Sum(guarantor + QStringLiteral(" AND ") + charge));
        QCOMPARE(Money2(*Files().Contact, "CODE", {"G1"}, "FAMILY_BAL"), M("11.02"));

        QCOMPARE(Money2(*Files().Patient, "CODE", {"P3"}, "LAST_PMT"), M("-5.00"));
        QVERIFY(Value(*Files().Patient, "CODE", {"P2"}, "LAST_PMT").isNull());
        QCOMPARE(Value(*Files().Patient, "CODE", {"P1"}, "FIRST_DATE").toDate(), QDate(2007, 5, 1));
        QCOMPARE(Value(*Files().Patient, "CODE", {"P1"}, "LAST_PHYS").toDate(), QDate(2008, 6, 1));

        QCOMPARE(TaxLines(120000001), (QList<QPair<TMoney, QDate>>{{M("8.25"), QDate(2008, 1, 10)}}));
        QCOMPARE(TaxLines(120000002), (QList<QPair<TMoney, QDate>>{{M("0.52"), QDate(2008, 3, 1)}}));
        QVERIFY(TaxLines(120000003).isEmpty());
    }

    // The stored bills of one number, on a cursor of their own.
    std::unique_ptr<TTable> BillsNumbered(qint64 number)
    {
        auto bills = std::make_unique<TTable>(Files().Database());
        CloneTableSettings(*bills, *Files().Invoice);
        bills->SetIndexName(QStringLiteral("INVOICE"));
        bills->Open();
        bills->SetRange({number}, {number});
        return bills;
    }

    struct THeldLock
    {
        std::unique_ptr<TDatabase> Session;
        std::unique_ptr<TTable> Locks;
    };

    // Bill 120000005 twice, the second of another patient (so it is to be renumbered), with
    // the billing lock held by FRONTDESK until Locks is cancelled.
    THeldLock DuplicatesUnderAHeldLock()
    {
        m_fx.SetFirm({{"DS_SYNC_ID", 12}});
        Bill(120000005, "P1", "P1", "S", QDate(2008, 4, 1), "0");
        Bill(120000005, "P2", "G1", "G", QDate(2008, 4, 2), "0");
        THeldLock held;
        held.Session = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        held.Locks = m_fx.OtherCursor(*held.Session, *Files().MultiUserLocks, QString());
        held.Locks->First();
        held.Locks->Edit();
        return held;
    }

    // The run's closing word, for written rows rewritten.
    static QString Word(int written)
    {
        return QStringLiteral("Patient and bill balances have been reset: %1 record(s) "
                              "corrected.")
            .arg(written);
    }

    // Runs the menu command answering its question; written is the count the closing word
    // gives (any when negative; no word unless the question is answered OK).
    void RunFromMenu(int answer, int written = -1)
    {
        TMessageRecorder recorder;
        recorder.Answer(answer);
        QObject item;
        item.setObjectName(QStringLiteral("MenuResetBalances"));
        ResetBalances(&item);
        const QStringList texts = Texts(recorder);
        QStringList expected{QStringLiteral("Reset patient and bill balances?")};
        if (answer == mrOk && written >= 0)
            expected << Word(written);
        if (answer == mrOk && written < 0) {
            QVERIFY(texts.value(1).startsWith(Word(0).section(u':', 0, 0) + u':'));
            expected << texts.value(1);
        }
        QCOMPARE(texts, expected);
    }

private slots:
    void init()
    {
        if (!m_fx.Start())
            QSKIP("no practice for this engine");
        Seed();
    }
    void cleanup() { m_fx.Stop(); }

    // The run reads bills and accounts a window at a time with their lines: windows of one
    // bill and one account split the family of P1 (its member P3 in another window) and the
    // lines of each bill from the next, and give the same totals.
    void rebuildsEveryTotalFromTheLines_data()
    {
        QTest::addColumn<int>("window");
        QTest::newRow("windows as run") << 0;
        QTest::newRow("windows of one row") << 1;
    }

    void rebuildsEveryTotalFromTheLines()
    {
        QFETCH(int, window);
        const TWindows windows(window);
        QVERIFY(ResetBalancesAvailable());
        RunFromMenu(mrOk, 7);
        CheckRebuilt();
        // Again: the same rows, nothing written twice.
        const QString before = Checksum();
        RunFromMenu(mrOk, 0);
        QCOMPARE(Checksum(), before);
        QVERIFY(!Files().Patient->Exclusive());
        QVERIFY(Files().Patient->Active());
    }

    // Lines whose bill is missing, numbered before the first bill and past the last, get a
    // bill made from their first line; a tax line with neither a bill nor another line stays
    // as it is and counts in no account. With windows of one row too, where those lines are
    // read apart from every bill.
    void linesWithoutABillGetOne_data() { rebuildsEveryTotalFromTheLines_data(); }

    void linesWithoutABillGetOne()
    {
        QFETCH(int, window);
        const TWindows windows(window);
        Line(120000000, "P2", "G1", "G", QDate(2008, 2, 2), "OV", "3.00");
        Line(120000004, "P3", "P1", "P", QDate(2008, 2, 1), "OV", "12.00");
        Line(120000004, "P3", "P1", "P", QDate(2008, 2, 9), "OV", "1.00");
        Line(120000009, "P1", "P1", "S", QDate(2008, 2, 3), "TAX", "4.00", false, "Y");
        RunFromMenu(mrOk);
        TTable &invoices = *Files().Invoice;
        QCOMPARE(Money2(invoices, "INVOICE", {qint64(120000000)}, "CHARGES"), M("3.00"));
        QCOMPARE(Value(invoices, "INVOICE", {qint64(120000000)}, "PATIENT").toString().trimmed(),
                 QStringLiteral("P2"));
        QCOMPARE(Money2(invoices, "INVOICE", {qint64(120000004)}, "CHARGES"), M("13.00"));
        QCOMPARE(Value(invoices, "INVOICE", {qint64(120000004)}, "DATE").toDate(),
                 QDate(2008, 2, 1));
        QCOMPARE(Value(invoices, "INVOICE", {qint64(120000009)}, "PATIENT").toString(),
                 QStringLiteral("missing"));
        QCOMPARE(TaxLines(120000009), (QList<QPair<TMoney, QDate>>{{M("4.00"), QDate(2008, 2, 3)}}));
        TTable &patients = *Files().Patient;
        QCOMPARE(Money2(patients, "CODE", {"P1"}, "CHARGES"), M("108.25"));
        QCOMPARE(Money2(patients, "CODE", {"P3"}, "CHARGES"), M("53.00"));
        QCOMPARE(Money2(patients, "CODE", {"P1"}, "FAMILY_FEE"), M("161.25"));
        QCOMPARE(Money2(*Files().Contact, "CODE", {"G1"}, "FAMILY_FEE"), M("14.02"));
    }

    void cancelChangesNothing()
    {
        const QString before = Checksum();
        RunFromMenu(mrCancel);
        QCOMPARE(Checksum(), before);
    }

    // From the menu the run reports in the data-file maintenance's progress window, which is
    // hidden again when it ends.
    void theMenuRunShowsTheProgressWindow()
    {
        RegisterFormFactory(3, [] { return CreateLocalisedForm(ReindexForm); });
        RunFromMenu(mrOk);
        CheckRebuilt();
        QVERIFY(ReindexForm);
        QCOMPARE(ReindexForm->windowTitle(), QStringLiteral("Resetting Balances"));
        QCOMPARE(ReindexForm->LabelFileDesc->text(),
                 QStringLiteral("Resetting guarantor balances"));
        QVERIFY(ReindexForm->LabelProgress->text().endsWith(QStringLiteral(" of 1")));
        QVERIFY(!ReindexForm->CheckBox1->isHidden());
        QVERIFY(ReindexForm->isHidden());
        delete ReindexForm;
        ReindexForm = nullptr;
    }

    // The data-file rebuild's window: nothing asked, its labels report, and its "Close
    // Quillomar When Done" is shown.
    void theDataFileRebuildAsksNothing()
    {
        QWidget window;
        auto *desc = new QLabel(&window);
        desc->setObjectName(QStringLiteral("LabelFileDesc"));
        auto *progress = new QLabel(&window);
        progress->setObjectName(QStringLiteral("LabelProgress"));
        auto *close = new QCheckBox(QStringLiteral("Close Quillomar When Done"), &window);
        close->setVisible(false);
        TMessageRecorder recorder;
        ResetBalances(&window);
        QCOMPARE(Texts(recorder), QStringList{Word(7)});
        QCOMPARE(recorder.Last().type, mtInformation);
        CheckRebuilt();
        QCOMPARE(window.windowTitle(), QStringLiteral("Resetting Balances"));
        QCOMPARE(desc->text(), QStringLiteral("Resetting guarantor balances"));
        QVERIFY(progress->text().endsWith(QStringLiteral(" of 1")));
        QVERIFY(!close->isHidden());
    }

    void duplicateBillsAreRepaired_data()
    {
        QTest::addColumn<QString>("secondPatient");
        QTest::newRow("same patient: merged") << "P1";
        QTest::newRow("another patient: renumbered") << "P2";
    }

    void duplicateBillsAreRepaired()
    {
        QFETCH(QString, secondPatient);
        const bool merge = secondPatient == u"P1";
        m_fx.SetFirm({{"DS_SYNC_ID", 12}});
        Bill(120000041, "P3", "P1", "P", QDate(2008, 1, 2), "0");
        Bill(120000005, "P1", "P1", "S", QDate(2008, 4, 1), "0");
        Line(120000005, "P1", "P1", "S", QDate(2008, 4, 1), "OV", "20.00");
        const QString client = merge ? "P1" : "G1";
        const QString type = merge ? "S" : "G";
        Bill(120000005, secondPatient, client, type, QDate(2008, 4, 2), "0");
        Line(120000005, secondPatient, client, type, QDate(2008, 4, 2), "OV", "7.00");

        RunFromMenu(mrOk);
        const auto bills = BillsNumbered(120000005);
        QCOMPARE(bills->RecordCount(), 1);
        QCOMPARE(bills->FieldByName("PATIENT").AsString().trimmed(), QStringLiteral("P1"));
        QCOMPARE(bills->FieldByName("CHARGES").AsMoney(), merge ? M("27.00") : M("20.00"));
        if (merge)
            return;
        QCOMPARE(Value(*Files().Invoice, "INVOICE", {qint64(120000042)}, "PATIENT").toString().trimmed(),
                 QStringLiteral("P2"));
        QCOMPARE(Money2(*Files().Invoice, "INVOICE", {qint64(120000042)}, "CHARGES"), M("7.00"));
        QCOMPARE(Sum("INVOICE = 120000042 AND PATIENT = 'P2'"), M("7.00"));
        QCOMPARE(Sum("INVOICE = 120000042 AND PATIENT <> 'P2'"), M("0.00"));
        QCOMPARE(Sum("INVOICE = 120000005"), M("20.00"));
    }

    // The billing lock held elsewhere stops the repair at a bill to renumber: the menu run
    // shows the lock's text, and both bills keep their number.
    void aHeldBillingLockStopsTheRepair()
    {
        THeldLock held = DuplicatesUnderAHeldLock();
        TMessageRecorder recorder;
        recorder.Answer(mrOk);
        QObject item;
        item.setObjectName(QStringLiteral("MenuResetBalances"));
        ResetBalances(&item);
        QCOMPARE(Texts(recorder),
                 (QStringList{"Reset patient and bill balances?",
                              "Unable to lock billing record.\n\rAlready locked by FRONTDESK"}));
        QCOMPARE(BillsNumbered(120000005)->RecordCount(), 2);
        QVERIFY(!Files().Invoice->Exclusive());
        held.Locks->Cancel();
    }

    // The rule alone, as a batch runs it: no window, nothing asked or shown, a report of what
    // the run came to.
    void theRunReportsWithoutAWindow()
    {
        {
            TBalanceRebuild rebuild(Files(), nullptr);
            bool started = false;
            const TBalanceRebuildReport report = rebuild.Run([&] {
                started = Files().Invoice->Exclusive();
            });
            QVERIFY(started);
            QCOMPARE(report.Outcome, TBalanceRebuildReport::Done);
            QCOMPARE(report.Message, QString());
            // Every stored total was wrong: three bills (each with its tax line), three
            // patients and the guarantor.
            QCOMPARE(report.Written, 7);
        }
        CheckRebuilt();
        QVERIFY(!Files().Invoice->Exclusive());
        {
            TBalanceRebuild again(Files(), nullptr);
            const TBalanceRebuildReport report = again.Run();
            QCOMPARE(report.Outcome, TBalanceRebuildReport::Done);
            QCOMPARE(report.Written, 0);
        }

        // Bills to renumber while the billing lock is held elsewhere: refused by the lock's
        // text, both bills keep their number and the tables are given back.
        THeldLock held = DuplicatesUnderAHeldLock();
        TBalanceRebuild locked(Files(), nullptr);
        const TBalanceRebuildReport refused = locked.Run();
        QCOMPARE(refused.Outcome, TBalanceRebuildReport::NumberLocked);
        QCOMPARE(refused.Message,
                 QStringLiteral("Unable to lock billing record.\n\rAlready locked by FRONTDESK"));
        QCOMPARE(BillsNumbered(120000005)->RecordCount(), 2);
        QVERIFY(!Files().Invoice->Exclusive());
        QVERIFY(!Files().Patient->Exclusive());
        held.Locks->Cancel();
    }

    void aTableOpenElsewhereStopsTheRun()
    {
        const QString before = Checksum();
        auto child = Station(QStringLiteral("open"), *Files().Patient);
        QVERIFY(child);
        TMessageRecorder recorder;
        recorder.Answer(mrOk);
        QObject item;
        item.setObjectName(QStringLiteral("MenuResetBalances"));
        ResetBalances(&item);
        QVERIFY(m_fx.Practice->Engine().StopChild(*child));
        QCOMPARE(Texts(recorder).value(1),
                 QStringLiteral("Could not open Patients exclusively."));
        QCOMPARE(Checksum(), before);
        QVERIFY(Files().Contact->Active());
        QVERIFY(!Files().Contact->Exclusive());
    }

    // A tax line held elsewhere stops the run with the engine's error: every row stays as
    // it was or is rebuilt, none zeroed, and the next run finishes the job.
    void aStoppedRunIsFinishedByTheNext()
    {
        qint64 stale = 0;
        {
            TTable lines(Files().Database());
            CloneTableSettings(lines, *Files().Tran);
            lines.Open();
            for (lines.First(); !lines.Eof(); lines.Next())
                if (lines.FieldByName("TAXFLAG").AsString().trimmed() == u"Y")
                    stale = lines.RecNo();
        }
        auto child = Station(QStringLiteral("hold"), *Files().Tran, stale);
        QVERIFY(child);
        {
            TMessageRecorder recorder;
            recorder.Answer(mrOk);
            QObject item;
            item.setObjectName(QStringLiteral("MenuResetBalances"));
            ResetBalances(&item);
            QCOMPARE(recorder.Count(), 2);
        }
        // Bill 2 (whose tax line is held) and the accounts are as before, not zeroed.
        QCOMPARE(Money2(*Files().Invoice, "INVOICE", {qint64(120000002)}, "BALANCE"),
                 M("777.00"));
        QCOMPARE(Money2(*Files().Patient, "CODE", {"P1"}, "CHARGES"), M("999.00"));
        QVERIFY(!Files().Invoice->Exclusive());
        QVERIFY(m_fx.Practice->Engine().StopChild(*child));
        RunFromMenu(mrOk);
        CheckRebuilt();
    }

    // Ticked, "Close Quillomar When Done" ends the program without the backup question.
    void closeWhenDoneEndsTheProgram()
    {
        TMainForm mainForm;
        mainForm.show();
        QWidget window;
        auto *close = new QCheckBox(QStringLiteral("Close Quillomar When Done"), &window);
        close->setChecked(true);
        TMessageRecorder recorder;
        ResetBalances(&window);
        QCOMPARE(recorder.Count(), 0);
        QVERIFY(mainForm.isHidden());
        QVERIFY(mainForm.CloseWithoutAsking);
        CheckRebuilt();
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstBalanceRebuild test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_balancerebuild.moc"
