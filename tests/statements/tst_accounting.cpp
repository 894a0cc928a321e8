/*
 * Tests turning bill lines into balanced journal entries, sent to an IIF file or over an
 * accounting connection, and the production summary drawn from the same lines. Before a test, the
 * line and code tables are emptied and three billing codes put back; the test adds lines, starts a
 * run directly or through its dialog, then compares what was sent with the lines whose POSTED flag
 * is set. The files are read back by a small importer that shares no code with the writer, and a
 * fake connection records the entries of direct posting. Started with --child, the same program
 * becomes a second workstation that posts at the same time. The tests share one practice database,
 * a clock fixed at February 10, 2026 and global form registries, so what a test installs there has
 * to be undone after it.
 */
#include "statementfixture.h"

#include "data/engine/field.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/moneytext.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "framework/dialogseam.h"
#include "platform/accountingconnection.h"
#include "reports/reportform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"
#include "statements/productionreport.h"
#include "statements/productionsummary.h"
#include "statements/quickbookspostform.h"
#include "statements/quickbooksposting.h"
#include "statements/statementsforms.h"
#include "testpaths.h"

#include <QComboBox>
#include <QRadioButton>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <iostream>
#include <string>

namespace {

// The year agrees with the fixed clock of initTestCase, so a line dated Day(2, 5) falls inside the
// month that the post dialog offers by default.
QDate Day(int month, int day)
{
    return QDate(2026, month, day);
}

// A company file of the accounting program: its accounts by name (type, full name), the
// entries saved, and a failure on a chosen journal line.
class TFakeConnection : public TAccountingConnection
{
public:
    // What a search for an account can learn. FullName differs from the searched name in the tests
    // ("Assets:AR" for "Accounts Receivable"), so a recorded entry shows which of the two the
    // posting used.
    struct TAccount
    {
        int Type;
        QString FullName;
    };
    QHash<QString, TAccount> Accounts;
    QStringList *Saved = nullptr; // not owned: outlives the connection
    // Counts journal lines from 1 over the whole life of the connection, not per entry. Zero means
    // no failure, because the counter is already 1 when it is first compared.
    int FailOnLine = 0;
    bool Opened = false;

    void SetDebugLogPath(const QString &) override {}
    void Open(const QString &, const QString &app, int mode, const QString &) override
    {
        Opened = app == u"Quillomar" && mode == 2;
    }
    void LoadAccounts(int, const QString &) override {}
    // Remembers the name, found or not, because the two FoundAccount calls take no argument and
    // answer for the latest search. After a failed search they give type 0 and an empty name, the
    // defaults of QHash::value.
    int SearchAccount(const QString &name) override
    {
        m_found = name;
        return Accounts.contains(name) ? 1 : 0;
    }
    int FoundAccountType() override { return Accounts.value(m_found).Type; }
    QString FoundAccountFullName() override { return Accounts.value(m_found).FullName; }
    // Starts the list afresh with the date, which drops whatever lines an unsaved entry had
    // gathered. The line counter is left running.
    void NewJournalEntry(const QDate &date) override { m_pending = {date.toString(Qt::ISODate)}; }
    void AddJournalLine(const QString &account, qint64 amount, bool debit,
                        const QString &) override
    {
        // Throws before the line is added. With entries of two lines and FailOnLine 3, the first
        // entry is already saved and the second breaks off at its first line.
        if (++m_lines == FailOnLine)
            throw EAccountingError(QStringLiteral("The company file is in use."));
        // The amount is written as the integer it arrives as, which carries four decimals: 125.00
        // shows as 1250000. The side stands apart as D or C, so an expected entry can be compared
        // as one string.
        m_pending << QStringLiteral("%1 %2 %3").arg(account).arg(amount).arg(debit ? "D" : "C");
    }
    void SaveJournalEntries() override { *Saved << m_pending.join(u'|'); }
    void Close() override {}

private:
    QString m_found;
    QStringList m_pending;
    int m_lines = 0;
};

// Filled by position, in the order AR, Income, Bank, Inventory, COGS that FillAccounts also uses.
// The expected postings in the tests spell these names out, so a change here has to be made there
// too.
const TPostingAccounts kAccounts{"Accounts Receivable", "Income", "Checking", "Inventory",
                                 "COGS"};

// An importer's reading of an IIF file, apart from the writer: each TRNS ... ENDTRNS block
// with the sum of its amounts in cents (read as text, "-0.62" is -62) and the memo of its
// TRNS line. A line out of place, or an amount that is no number with two decimals, makes a
// block of its own named by the fault.
struct TIifBlock
{
    // A block that stands for a fault gets 1 here, so that UnbalancedBlocks lists it along with
    // the blocks that really fail to sum to zero.
    qint64 Cents = 0;
    QString Memo;
};
QList<TIifBlock> ReadIifBlocks(const QByteArray &bytes)
{
    QList<TIifBlock> blocks;
    bool open = false;
    // Splitting at the line feed and removing the carriage return reads CRLF files. The empty
    // piece after the last line end is skipped below, as are the header lines, which start with an
    // exclamation mark.
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        const QStringList f = line.split(u'\t');
        if (line.isEmpty() || line.startsWith(u'!'))
            continue;
        // The open flag enforces the order TRNS, SPL lines, ENDTRNS. An SPL or ENDTRNS outside a
        // block, or a second TRNS before the first one is closed, falls through to the last branch
        // and is reported as out of place.
        if (f[0] == u"ENDTRNS" && open) {
            open = false;
        } else if ((f[0] == u"TRNS" && !open) || (f[0] == u"SPL" && open)) {
            // The sign is captured apart from the digits because the whole part of "-0.62" is 0
            // and would lose it as a number: sign "-", 0 and 62 give 62 cents, subtracted below. A
            // line too short to have an amount yields an empty string from value(4) and so counts
            // as a bad amount.
            static const QRegularExpression amount(QStringLiteral("^(-?)(\\d+)\\.(\\d\\d)$"));
            const QRegularExpressionMatch m = amount.match(f.value(4));
            if (!m.hasMatch()) {
                blocks.append({1, QStringLiteral("bad amount: ") + line});
                // A TRNS line with a bad amount does not open a block, so the SPL and ENDTRNS
                // lines after it are reported as out of place as well.
                continue;
            }
            const qint64 cents = m.captured(2).toLongLong() * 100 + m.captured(3).toLongLong();
            if (f[0] == u"TRNS") {
                blocks.append({0, f.value(5)});
                open = true;
            }
            // The amount goes to the latest block, which for a TRNS line is the one just appended.
            // A charge of 125.00 adds 12500 and its SPL line of -125.00 takes it back to zero.
            blocks.last().Cents += m.captured(1).isEmpty() ? cents : -cents;
        } else {
            blocks.append({1, QStringLiteral("out of place: ") + line});
        }
    }
    // A file cut off inside a block would otherwise pass if the lines written so far happened to
    // balance.
    if (open)
        blocks.append({1, QStringLiteral("no ENDTRNS at the end")});
    return blocks;
}
// The blocks whose amounts do not sum to zero.
QStringList UnbalancedBlocks(const QByteArray &bytes)
{
    QStringList faults;
    for (const TIifBlock &block : ReadIifBlocks(bytes))
        if (block.Cents != 0)
            faults << QStringLiteral("%1 (%2 cents)").arg(block.Memo).arg(block.Cents);
    return faults;
}

// The other workstation: posts the lines of QUIL_CHILD_FROM to QUIL_CHILD_TO (yyyy-MM-dd)
// into QUIL_CHILD_FILE, three lines to a chunk, once told to start, and prints the lines it
// sent or the error.
int PostAsChild()
{
    // The child starts with none of the parent's globals, so it sets up its own data folder,
    // program folder, employee and file form before it can post. The exit code is 3 when the file
    // form aborts and 0 after a run, even a failed one; the parent judges the run by the last line
    // printed.
    ResetProgramValues();
    const TConnectionParams params = TEngineFixture::ChildParams();
    QTemporaryDir pgRoot;
    // With SQLite the child has to use the parent's data folder to reach the same database. With
    // another engine the connection parameters lead to the shared data, and a temporary folder of
    // its own will do.
    DataRoot = (params.Kind == TConnectionParams::Engine::Sqlite ? params.DataRoot
                                                                 : pgRoot.path())
               + u'/';
    ProgramFolder = TestDefaultsDir() + u'/';
    CurrentEmployee = QStringLiteral("BOOKS");
    TFakeFileFormHost host;
    TFileForm files(&host);
    files.SetConnectionParams(params);
    files.FileFormCreate();
    if (files.Aborted)
        return 3;
    TIifPostingRun run(*files.Tran, *files.Code, kAccounts, false);
    run.From = QDate::fromString(qEnvironmentVariable("QUIL_CHILD_FROM"), Qt::ISODate);
    run.To = QDate::fromString(qEnvironmentVariable("QUIL_CHILD_TO"), Qt::ISODate);
    run.ChunkSize = 3;
    // std::endl flushes, which the parent relies on while it waits for the word CHUNK. The short
    // sleep leaves the other workstation time to get its chunks in between.
    run.Progress = [](int sent) {
        std::cout << "CHUNK " << sent << std::endl;
        QThread::msleep(10);
    };
    // Printed after the database is open, so the slow start is over when the parent starts its own
    // run. getline then holds the child back until the parent sends a line.
    std::cout << "READY" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    const QString error = run.Run(qEnvironmentVariable("QUIL_CHILD_FILE"));
    std::cout << (error.isEmpty() ? QStringLiteral("SENT %1").arg(run.Sent()) : error)
                     .toStdString()
              << std::endl;
    return 0;
}

// Ends the last line with CRLF as well, since the file is compared byte for byte.
QByteArray Crlf(const QStringList &lines)
{
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

// Lets QTest carry a period as a column of productionRows_data and QFETCH take it out again. The
// macro has to stand outside any namespace and before the first use of the type as a metatype.
Q_DECLARE_METATYPE(TProductionPeriod)

class TstAccounting : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    // Receives the IIF files of all the tests here and removes them at the end. A name used by two
    // tests is the same file, so tests that must not meet an earlier file choose their own names.
    QTemporaryDir m_dir;

    TFileForm &Data() { return *FileForm; }
    void AddCode(const QString &code, const QString &type, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"CODE_TYPE", type}, {"DESC", code + " desc"}};
        // Inserted after the defaults, so a key given in more replaces the default of the same
        // name.
        values.insert(more);
        AddThroughOwnCursor(*Data().Code, values);
    }
    // Adds one bill line for client ABC on invoice 42 with one unit, unless more says otherwise.
    // The extended amount is text that has to parse, because Amount dereferences the result
    // unchecked. A negative amount stands for a payment.
    void AddLine(int item, const QString &code, const QDate &date, const char *extended,
                 const QVariantMap &more = {})
    {
        QVariantMap values{{"ITEM", item},         {"INVOICE", 42},
                           {"CLIENT", "ABC"},      {"PATIENT", "ABC"},
                           {"CODE", code},         {"DATE", date},
                           {"UNITS", Amount("1.00")}, {"EXTENDED", Amount(extended)},
                           {"EMPLOYEE", "DR1"}};
        values.insert(more);
        AddThroughOwnCursor(*Data().Tran, values);
    }
    QString FirmValue(const char *field)
    {
        // Reads through a cursor of its own, which leaves the position of the shared firm table
        // alone. The value is trimmed so that padding does not decide a comparison.
        auto cursor = OwnCursor(*Data().Firm);
        cursor->First();
        return cursor->FieldByName(QLatin1String(field)).AsString().trimmed();
    }
    QList<int> PostedItems()
    {
        QList<int> items;
        auto cursor = OwnCursor(*Data().Tran);
        for (cursor->First(); !cursor->Eof(); cursor->Next())
            if (cursor->FieldByName("POSTED").AsBoolean())
                items << int(cursor->FieldByName("ITEM").AsInteger());
        // Sorted by item number, so that the expected lists do not depend on the order in which
        // the cursor delivers the rows.
        std::sort(items.begin(), items.end());
        return items;
    }
    // Posts with the test accounts and answers the error text, empty on success. An empty date
    // leaves that end of the range open. The setup function runs after the dates are set and just
    // before the run, so it can change the chunk size, the writer or the progress call.
    QString RunIif(const QDate &from, const QDate &to, const QString &name = "post.iif",
                   const std::function<void(TIifPostingRun &)> &setup = {})
    {
        TIifPostingRun run(*Data().Tran, *Data().Code, kAccounts, false);
        run.From = from;
        run.To = to;
        if (setup)
            setup(run);
        return run.Run(m_dir.filePath(name));
    }
    QByteArray FileBytes(const QString &name = "post.iif")
    {
        QFile file(m_dir.filePath(name));
        // The marker makes a file that cannot be opened differ from an empty one, so a comparison
        // fails with a telling value.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The TRNS/SPL lines of the file after the header, without the memo.
    QStringList Postings(const QString &name = "post.iif")
    {
        QStringList out;
        for (const QByteArray &line : FileBytes(name).split('\n')) {
            // Trimming removes the carriage return. It also removes the tab before an empty memo,
            // which still leaves the five fields asked for below. The header names start with an
            // exclamation mark and so do not match.
            const QStringList f = QString::fromUtf8(line).trimmed().split(u'\t');
            if (f.size() >= 5 && (f[0] == u"TRNS" || f[0] == u"SPL"))
                out << f[0] + u' ' + f[3] + u' ' + f[4];
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString why = m_practice.Start();
        // A skip in initTestCase skips the whole class, so a machine on which the practice cannot
        // be started reports a reason instead of a row of failures.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // The post dialog takes its date range and file name from this clock, and the production
        // report ends its last period at it, so the expected values below hold on any day the
        // tests are run.
        SetDateClock([] { return Day(2, 10); });
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrencyString = QStringLiteral("$");
        ResetFormRegistry();
        ResetCommandActions();
        RegisterStatementForms();
    }
    void cleanupTestCase()
    {
        SetDateClock({});
        m_practice.Stop();
    }
    void cleanup()
    {
        // The factory that directPosting installs refers to a local list of that test, so it has
        // to go before another test could open a connection. The form is closed and pending
        // deletes are carried out, so that the next test starts with a new dialog.
        SetAccountingConnectionFactory({});
        if (QWidget *form = RegisteredForm(TQuickBooksPostForm::RegistryNumber))
            form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs before each test function and each data row. Of the three codes just 99213 names an
    // account of its own, Fees; PMT and INSP have none and depend on the accounts of the run.
    void init()
    {
        ClearRows(*Data().Tran);
        ClearRows(*Data().Code);
        SetFirstRow(*Data().Firm, {{"INV_COST", QString()}});
        AddCode("99213", "CH", {{"GL", "Fees"}});
        AddCode("PMT", "PP");
        AddCode("INSP", "IP");
    }

    void amountsAndDates_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("charge") << "125.00" << "125.00";
        QTest::newRow("payment") << "-50.00" << "-50.00";
        QTest::newRow("under a dollar") << "-0.62" << "-0.62";
        QTest::newRow("no thousands separator") << "12345.60" << "12345.60";
        QTest::newRow("zero") << "0" << "0.00";
    }
    void amountsAndDates()
    {
        QFETCH(QString, amount);
        // The workstation's decimal comma has no say in the file.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // A failing check returns from the function at once, so the locale is put back by a guard;
        // otherwise later tests would run with the German one.
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        QTEST(Iif::Amount(*TMoney::Parse(amount)), "text");
        QCOMPARE(Iif::Date(QDate(2026, 3, 5)), "03/05/2026");
    }

    // Fixes the file down to its bytes: three header lines, then one block in which the receivable
    // account is debited 125.00 and the account of the code, Fees, gets the opposite amount. Both
    // lines carry the same memo. The .part file must be gone once the run has succeeded.
    void chargeFileBytes()
    {
        AddLine(1, "99213", Day(3, 5), "125.00");
        QVERIFY2(RunIif({}, {}).isEmpty(), "run failed");
        const QString memo =
            "Quillomar Client: ABC, Invoice 42, Employee: DR1, Bill Code: 99213";
        QCOMPARE(FileBytes(),
                 Crlf({"!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO",
                       "!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO", "!ENDTRNS",
                       "TRNS\tGENERAL JOURNAL\t03/05/2026\tAccounts Receivable\t125.00\t" + memo,
                       "SPL\tGENERAL JOURNAL\t03/05/2026\tFees\t-125.00\t" + memo, "ENDTRNS"}));
        QCOMPARE(ReadIifBlocks(FileBytes()).size(), 1);
        QCOMPARE(UnbalancedBlocks(FileBytes()), QStringList());
        QCOMPARE(PostedItems(), QList<int>{1});
        QVERIFY(!QFile::exists(m_dir.filePath("post.iif.part")));

        // The line is marked by now, so a second run over the same open range finds nothing to
        // send and replaces the file with one that holds the header alone.
        QVERIFY(RunIif({}, {}).isEmpty());
        QCOMPARE(FileBytes(), Iif::Header());
    }

    void groups_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariantMap>("codeFields");
        QTest::addColumn<QString>("invCost");
        QTest::addColumn<QString>("extended");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QStringList>("postings");
        QTest::newRow("patient payment to the bank")
            << "PMT" << QVariantMap{} << "" << "-50.00" << "1"
            << QStringList{"TRNS Accounts Receivable -50.00", "SPL Checking 50.00"};
        QTest::newRow("insurance payment to income")
            << "INSP" << QVariantMap{} << "" << "-50.00" << "1"
            << QStringList{"TRNS Accounts Receivable -50.00", "SPL Income 50.00"};
        // The two costs are chosen to land exactly between two cents. Half a unit at the standard
        // 1.25 costs 0.625 and becomes 0.62; one and a half units at the average 0.25 cost 0.375
        // and become 0.38. Rounding halves up would give 0.63 in the first case, so the two rows
        // together pin down rounding to the even cent.
        const QVariantMap stock{{"CODE_TYPE", "PC"}, {"INVENTORY", true},
                                {"STD_COST", Amount("1.25")}, {"AVG_COST", Amount("0.25")},
                                {"GL_INV", "Inventory"}, {"GL_COGS", "COGS"}};
        QTest::newRow("half a unit, halves to even")
            << "STOCK" << stock << "S" << "5.00" << "0.5"
            << QStringList{"TRNS Accounts Receivable 5.00", "SPL Checking -5.00",
                           "TRNS Inventory -0.62", "SPL COGS 0.62"};
        QVariantMap average = stock;
        QTest::newRow("average cost, half up to even")
            << "STOCK" << average << "AVG" << "5.00" << "1.5"
            << QStringList{"TRNS Accounts Receivable 5.00", "SPL Checking -5.00",
                           "TRNS Inventory -0.38", "SPL COGS 0.38"};
        // With the cost account blank the sale is still posted, but the second block, which moves
        // the cost out of inventory, must not appear.
        QVariantMap noCogs = stock;
        noCogs.insert("GL_COGS", "");
        QTest::newRow("no cost account, no cost group")
            << "STOCK" << noCogs << "S" << "5.00" << "1"
            << QStringList{"TRNS Accounts Receivable 5.00", "SPL Checking -5.00"};
        QTest::newRow("code not on file posts to income")
            << "GONE" << QVariantMap{} << "" << "7.00" << "1"
            << QStringList{"TRNS Accounts Receivable 7.00", "SPL Income -7.00"};
    }
    void groups()
    {
        QFETCH(QString, code);
        QFETCH(QVariantMap, codeFields);
        QFETCH(QString, invCost);
        QFETCH(QString, extended);
        QFETCH(QString, units);
        // Rows without fields use PMT or INSP, which init has already added, or GONE, which has to
        // stay unknown for its row to mean anything.
        if (!codeFields.isEmpty())
            AddCode(code, codeFields.value("CODE_TYPE").toString(), codeFields);
        SetFirstRow(*Data().Firm, {{"INV_COST", invCost}});
        AddLine(1, code, Day(3, 5), extended.toLatin1(),
                {{"UNITS", QVariant::fromValue(*TDecimal::Parse(units, 5))}});
        // The run is told by this flag which cost to use; a firm setting that begins with A, in
        // either case, selects the average cost. So "AVG" gives true, while "S" and an empty
        // setting give false.
        TIifPostingRun run(*Data().Tran, *Data().Code, kAccounts,
                           invCost.trimmed().toUpper().startsWith(u'A'));
        QVERIFY(run.Run(m_dir.filePath("groups.iif")).isEmpty());
        QTEST(Postings("groups.iif"), "postings");
        QCOMPARE(UnbalancedBlocks(FileBytes("groups.iif")), QStringList());
    }

    // Open ends, and the whole last day of the range whatever the guarantor.
    void dateRange()
    {
        AddLine(1, "99213", Day(2, 28), "1.00");
        AddLine(2, "99213", Day(3, 1), "2.00");
        AddLine(3, "99213", Day(3, 31), "3.00", {{"CLIENT", "ZZZ"}});
        AddLine(4, "99213", Day(4, 1), "4.00");
        // The three runs build on one another, as a marked line is not sent again. The closed
        // range takes items 2 and 3, the range open at the end adds item 4 of April 1, and the
        // range open at the start adds item 1 of February 28.
        QVERIFY(RunIif(Day(3, 1), Day(3, 31)).isEmpty());
        QCOMPARE(PostedItems(), (QList<int>{2, 3}));
        QVERIFY(RunIif(Day(3, 1), {}).isEmpty());
        QCOMPARE(PostedItems(), (QList<int>{2, 3, 4}));
        QVERIFY(RunIif({}, Day(3, 31)).isEmpty());
        QCOMPARE(PostedItems(), (QList<int>{1, 2, 3, 4}));
    }

    // A failed write in the second chunk: the file holds exactly the first chunk, which alone
    // is marked; the next run sends the rest once.
    void failedWriteKeepsFileAndMarksTogether()
    {
        for (int item = 1; item <= 5; ++item)
            AddLine(item, "99213", Day(3, item), "10.00");
        int writes = 0;
        const QString error =
            RunIif({}, {}, "post.iif", [&writes](TIifPostingRun &run) {
                run.ChunkSize = 2;
                run.Write = [&writes](QFile &file, const QByteArray &bytes) {
                    // The header, the first chunk, then the failure.
                    if (++writes == 3)
                        return false;
                    // Counts as written when all bytes were taken and also flushed, since bytes
                    // still in the buffer could fail later, after their lines had been marked.
                    return file.write(bytes) == bytes.size() && file.flush();
                };
            });
        QVERIFY(error.contains("2 lines were sent"));
        QVERIFY(error.contains("post.iif"));
        // Items 1 and 2 made up the first chunk. Each gives one TRNS and one SPL line, hence four
        // postings; the three items left give six in the second file.
        QCOMPARE(PostedItems(), (QList<int>{1, 2}));
        QCOMPARE(Postings().size(), 4);
        QVERIFY(Postings().at(0).endsWith(" 10.00"));

        QVERIFY(RunIif({}, {}, "rest.iif", [](TIifPostingRun &run) { run.ChunkSize = 2; })
                    .isEmpty());
        QCOMPARE(Postings("rest.iif").size(), 6);
        QCOMPARE(PostedItems(), (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(UnbalancedBlocks(FileBytes()), QStringList());
        QCOMPARE(UnbalancedBlocks(FileBytes("rest.iif")), QStringList());
    }

    // Two workstations posting overlapping ranges at the same time: between them their files
    // hold every line once, each block balanced, and every line ends marked.
    void twoWorkstationsSendEachLineOnce()
    {
        const QVariantMap stock{{"CODE_TYPE", "PC"}, {"INVENTORY", true},
                                {"STD_COST", Amount("1.25")}, {"GL_INV", "Inventory"},
                                {"GL_COGS", "COGS"}};
        AddCode("STOCK", "PC", stock);
        constexpr int Lines = 40;
        // Gives a mixture of 10 stock lines, 10 payments and 20 charges on March 1 to 28. Each
        // line has its own invoice number, 1001 to 1040, by which the memo in the files is traced
        // back to it.
        for (int item = 1; item <= Lines; ++item) {
            const char *code = item % 4 == 0 ? "STOCK" : item % 4 == 1 ? "PMT" : "99213";
            AddLine(item, code, Day(3, 1 + item % 28), item % 4 == 1 ? "-7.50" : "12.25",
                    {{"INVOICE", 1000 + item}});
        }
        // The child posts all of March and this workstation everything up to March 20. Both
        // therefore compete for 32 lines, and the 8 lines of March 21 to 28 (items 20 to 27) are
        // left to the child. The table names are passed on so that both work on the same rows.
        auto child = m_practice.Fixture().Engine().Child(
            QStringLiteral("iif"), QStringLiteral("BOOKS on WS2"),
            {{"QUIL_CHILD_TRAN", Data().Tran->TableName()},
             {"QUIL_CHILD_CODE", Data().Code->TableName()},
             {"QUIL_CHILD_FROM", Day(3, 1).toString(Qt::ISODate)},
             {"QUIL_CHILD_TO", Day(3, 31).toString(Qt::ISODate)},
             {"QUIL_CHILD_FILE", m_dir.filePath("ws2.iif")}});
        child->start();
        QVERIFY(child->waitForReadyRead(60000));
        QVERIFY2(child->readLine().startsWith("READY"), child->readAllStandardError());
        child->write("GO\n");
        // After its first chunk this workstation waits until the other has done one, so the
        // two runs go on at the same time.
        bool overlapped = false;
        const QString error =
            RunIif({}, Day(3, 20), "ws1.iif", [&child, &overlapped](TIifPostingRun &run) {
                run.ChunkSize = 3;
                run.Progress = [&child, &overlapped](int) {
                    // peek leaves the child's output in place, as it is read in full further down.
                    // READY was consumed before, so CHUNK is the next word to arrive. If nothing
                    // comes for 30 seconds or the child ends, the loop stops, overlapped stays
                    // false and the check after the run fails.
                    while (!overlapped && child->waitForReadyRead(30000))
                        overlapped = child->peek(6) == "CHUNK ";
                    QThread::msleep(10);
                };
            });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(overlapped);
        QVERIFY(child->waitForFinished(60000));
        const QStringList said =
            QString::fromUtf8(child->readAllStandardOutput()).trimmed().split(u'\n');
        QVERIFY2(said.last().startsWith("SENT "),
                 qPrintable(said.join(u'|') + child->readAllStandardError()));

        // Bill number of a line: the blocks sent for it (an inventory line has its cost too).
        QMap<int, int> blocks;
        for (const char *name : {"ws1.iif", "ws2.iif"}) {
            QCOMPARE(UnbalancedBlocks(FileBytes(name)), QStringList());
            for (const TIifBlock &block : ReadIifBlocks(FileBytes(name))) {
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("Invoice (\\d+),")).match(block.Memo);
                QVERIFY2(m.hasMatch(), qPrintable(block.Memo));
                ++blocks[m.captured(1).toInt()];
            }
        }
        QStringList wrong;
        for (int item = 1; item <= Lines; ++item) {
            // A stock line is sent as two blocks, the sale and its cost; a payment or charge is
            // sent as one. A line posted by both workstations would show double its number, a lost
            // one 0.
            const int expected = item % 4 == 0 ? 2 : 1;
            if (blocks.value(1000 + item) != expected)
                wrong << QStringLiteral("line %1 sent %2 times").arg(item).arg(blocks.value(1000 + item));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", ") + u' ' + said.last()));
        // Together with the loop above this also rules out blocks for an invoice that no line has.
        QCOMPARE(blocks.size(), Lines);
        QList<int> all;
        for (int item = 1; item <= Lines; ++item)
            all << item;
        QCOMPARE(PostedItems(), all);
    }

    // ---- the post dialog

    TQuickBooksPostForm *PostForm()
    {
        EnsureRegisteredForm(TQuickBooksPostForm::RegistryNumber);
        auto *form = qobject_cast<TQuickBooksPostForm *>(
            RegisteredForm(TQuickBooksPostForm::RegistryNumber));
        // Called directly so that the fields are filled before the window is shown. The dialog
        // reads the firm row for them, so a test has to set that row before it calls PostForm.
        form->FormShow();
        return form;
    }
    void FillAccounts(TQuickBooksPostForm *form)
    {
        form->EditAR->setText(kAccounts.AR);
        form->EditIncome->setText(kAccounts.Income);
        form->EditBank->setText(kAccounts.Bank);
        form->EditInventory->setText(kAccounts.Inventory);
        form->EditCOGS->setText(kAccounts.COGS);
    }

    // Follows the dialog through its defaults, a blank account, an existing file kept and the same
    // file replaced. The defaults come from the clock, the whole of February and a file name made
    // of the date, and from the firm row, where GL_TYPE X selects the IIF file. The stored GL_FILE
    // is not offered as the name.
    void postDialogDefaultsAndRefusals()
    {
        SetFirstRow(*Data().Firm, {{"GL_TYPE", "X"}, {"GL_AR", "AR"}, {"GL_FILE", "old"}});
        TQuickBooksPostForm *form = PostForm();
        QCOMPARE(form->MaskEditDate1->text(), "02/01/2026");
        QCOMPARE(form->MaskEditDate2->text(), "02/28/2026");
        QCOMPARE(form->ComboBox1->currentIndex(), int(TQuickBooksPostForm::CreateIifFile));
        QCOMPARE(form->EditFileName->text(), "20260210.IIF");
        QCOMPARE(form->EditAR->text(), "AR");

        AddLine(1, "99213", Day(2, 5), "10.00");
        FillAccounts(form);
        form->show();
        for (QLineEdit *blank : {form->EditAR, form->EditInventory}) {
            // Fills all the accounts again on each pass, so that just the one field under test is
            // blank and the focus can be expected there.
            FillAccounts(form);
            blank->clear();
            TMessageRecorder messages;
            QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
            QCOMPARE(Texts(messages), QStringList{"Account field may not be blank."});
            QCOMPARE(form->focusWidget(), blank);
        }
        QVERIFY(PostedItems().isEmpty());

        // An existing file answered with Cancel: nothing written, marked or saved.
        FillAccounts(form);
        const QString path = m_dir.filePath("keep.iif");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        form->EditFileName->setText(path);
        TMessageRecorder messages;
        messages.Answer(mrCancel);
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QCOMPARE(Texts(messages),
                 QStringList{"The file " + path + " already exists.\nDo you wish to replace this file?"});
        QCOMPARE(FileBytes("keep.iif"), QByteArray("old"));
        QVERIFY(PostedItems().isEmpty());
        QCOMPARE(FirmValue("GL_AR"), "AR");
        QVERIFY(form->isVisible());

        // Replaced: posted, the settings kept as an IIF run's.
        messages.Answer(mrOk);
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QVERIFY(form->Finished);
        QCOMPARE(PostedItems(), QList<int>{1});
        QCOMPARE(Postings("keep.iif").size(), 2);
        // The accounts typed replace the stored ones, while GL_FILE is saved blank: neither the
        // earlier value nor the path just used is kept.
        QCOMPARE(FirmValue("GL_TYPE"), "X");
        QCOMPARE(FirmValue("GL_FILE"), "");
        QCOMPARE(FirmValue("GL_AR"), "Accounts Receivable");
    }

    void directPosting()
    {
        AddLine(1, "99213", Day(2, 5), "125.00");
        AddLine(2, "PMT", Day(2, 6), "-50.00");
        AddLine(3, "INSP", Day(2, 7), "-20.00");
        QStringList saved;
        // Sets up the company file for the next run and forgets the entries of the last one. The
        // factory builds a new connection each time it is called, so the count of journal lines
        // starts over, and the entries go to the list of the test, which is still there when the
        // connection is gone.
        const auto install = [&saved](int arType, bool income, int failOn) {
            saved.clear();
            SetAccountingConnectionFactory([&saved, arType, income, failOn] {
                auto connection = std::make_unique<TFakeConnection>();
                connection->Accounts = {{"Accounts Receivable", {arType, "Assets:AR"}},
                                        {"Checking", {1, "Bank:Checking"}},
                                        {"Inventory", {1, "Assets:Inventory"}},
                                        {"COGS", {1, "Expenses:COGS"}},
                                        {"Fees", {1, "Income:Fees"}}};
                if (income)
                    connection->Accounts.insert("Income", {1, "Income:Other"});
                connection->FailOnLine = failOn;
                connection->Saved = &saved;
                return connection;
            });
        };
        // A blank GL_TYPE makes the dialog start with direct posting selected, so this has to be
        // stored before the form is made.
        SetFirstRow(*Data().Firm, {{"GL_TYPE", ""}});
        TQuickBooksPostForm *form = PostForm();
        form->show();
        FillAccounts(form);
        form->MaskEditDate1->setText("02/01/2026");
        form->MaskEditDate2->setText("02/28/2026");
        QCOMPARE(form->ComboBox1->currentIndex(), int(TQuickBooksPostForm::PostDirectly));

        const struct
        {
            int ArType;
            bool Income;
            QString Message;
            QLineEdit *Focus;
        } refusals[] = {
            {5, true, "Account Accounts Receivable is not set to type 'Other Current Asset.'",
             form->EditAR},
            {12, false, "Account Income invalid or not found.", form->EditIncome},
        };
        // Both faults are found before the first line is posted: the dialog names the account,
        // puts the focus on its field and leaves the lines unmarked.
        for (const auto &refusal : refusals) {
            install(refusal.ArType, refusal.Income, 0);
            TMessageRecorder messages;
            QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
            QCOMPARE(Texts(messages), QStringList{refusal.Message});
            QCOMPARE(form->focusWidget(), refusal.Focus);
            QVERIFY(PostedItems().isEmpty());
        }

        // An error on the third journal line is shown; the first line stays marked.
        install(12, true, 3);
        {
            TMessageRecorder messages;
            QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
            QCOMPARE(Texts(messages), QStringList{"The company file is in use."});
        }
        // The charge was saved before the failure and stays marked, so that the next run cannot
        // send it twice. The payment, whose first journal line failed, is neither saved nor
        // marked.
        QCOMPARE(saved, QStringList{"2026-02-05|Assets:AR 1250000 D|Income:Fees 1250000 C"});
        QCOMPARE(PostedItems(), QList<int>{1});
        QVERIFY(form->isVisible());

        install(12, true, 0);
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QVERIFY(form->Finished);
        // A payment is negative on the bill, but the entry has positive amounts with the sides
        // exchanged: -50.00 becomes 500000 as a credit to the receivable account and a debit to
        // the bank. The insurance payment goes to the income account instead.
        QCOMPARE(saved,
                 (QStringList{"2026-02-06|Assets:AR 500000 C|Bank:Checking 500000 D",
                              "2026-02-07|Assets:AR 200000 C|Income:Other 200000 D"}));
        QCOMPARE(PostedItems(), (QList<int>{1, 2, 3}));
        QCOMPARE(FirmValue("GL_TYPE"), "");
    }

    // This system has no connection to the accounting program: nothing posted or saved.
    void directPostingUnavailable()
    {
        // No connection factory is installed here, and cleanup has removed that of an earlier
        // test. The refusal must also leave the firm row alone: GL_AR stays blank although the
        // field was filled in.
        AddLine(1, "99213", Day(2, 5), "125.00");
        SetFirstRow(*Data().Firm, {{"GL_TYPE", ""}, {"GL_AR", ""}});
        TQuickBooksPostForm *form = PostForm();
        form->show();
        FillAccounts(form);
        TMessageRecorder messages;
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QCOMPARE(Texts(messages),
                 QStringList{"Posting directly to QuickBooks is not available on this system."});
        QVERIFY(PostedItems().isEmpty());
        QVERIFY(form->isVisible() && !form->Finished);
        QCOMPARE(FirmValue("GL_AR"), "");
    }

    // ---- production summary

    void productionRows_data()
    {
        // A period that is over counts in full, 29 or 28 days or 12 months. One that contains the
        // day passed in, May 10, 2026, stops there: ten days for the month, five months for the
        // year.
        QTest::addColumn<TProductionPeriod>("period");
        QTest::addColumn<int>("rows");
        const QDate today(2026, 5, 10);
        QTest::newRow("leap February") << TProductionPeriod{2024, 2, false, {}} << 29;
        QTest::newRow("February") << TProductionPeriod{2023, 2, false, {}} << 28;
        QTest::newRow("this month to today") << TProductionPeriod{2026, 5, false, {}} << 10;
        QTest::newRow("this year to this month") << TProductionPeriod{2026, 1, true, {}} << 5;
        QTest::newRow("past year") << TProductionPeriod{2025, 1, true, {}} << 12;
        Q_UNUSED(today);
    }
    void productionRows()
    {
        QFETCH(TProductionPeriod, period);
        QTEST(TProductionSummary::LastPeriodRow(period, QDate(2026, 5, 10)), "rows");
    }

    // The first eight lines each test one rule of the sorting into columns. DED is in none of the
    // totals, and the charge of 50.00 on the 15th is left out because the summary ends at February
    // 10, which is also why there are ten rows.
    void productionColumns()
    {
        AddCode("TAX", "CH");
        AddCode("STOCK", "PC", {{"INVENTORY", true}});
        AddCode("PC1", "PC");
        AddCode("DED", "DD");
        const struct
        {
            const char *Code, *Type, *Extended;
            int Day;
            const char *Employee;
        } lines[] = {{"99213", "CH", "100.00", 1, "DR1"}, {"TAX", "CH", "7.00", 1, "DR1"},
                     {"STOCK", "PC", "20.00", 2, "DR1"}, {"PC1", "PC", "15.00", 2, "DR1"},
                     {"INSP", "IP", "-80.00", 3, "DR1"}, {"PMT", "PP", "-5.00", 3, "O'NEIL"},
                     {"DED", "DD", "9.00", 3, "DR1"},    {"99213", "CH", "50.00", 15, "DR1"}};
        int item = 0;
        for (const auto &line : lines)
            AddLine(++item, line.Code, Day(2, line.Day), line.Extended,
                    {{"CODE_TYPE", line.Type}, {"EMPLOYEE", line.Employee}});
        TProductionSummary summary;
        summary.Gather(*Data().Tran, *Data().Code, {2026, 2, false, {}}, Day(2, 10));
        QCOMPARE(summary.Rows.size(), 10);
        const auto m = [](const char *text) { return MoneyOf(text); };
        // TAX has the same type as 99213 and yet its 7.00 goes to the last column. The two PC
        // codes differ by their inventory flag, which puts 20.00 and 15.00 in separate columns.
        QCOMPARE(summary.Totals, (TProductionSummary::TAmounts{m("100"), m("20"), m("15"),
                                                               m("-5"), m("-80"), m("0"),
                                                               m("0"), m("7")}));
        // Rows start at index 0 for the first day, so this is February 3: -80.00 and -5.00,
        // without the 9.00 of DED.
        QCOMPARE(TProductionSummary::Sum(summary.Rows.at(2)), m("-85.00"));

        // The apostrophe shows that the employee's name reaches the filter intact; the payment of
        // 5.00 is that employee's one line.
        summary.Gather(*Data().Tran, *Data().Code, {2026, 2, false, "O'NEIL"}, Day(2, 10));
        QCOMPARE(TProductionSummary::Sum(summary.Totals), m("-5.00"));
    }

    void productionDialog()
    {
        AddLine(1, "INSP", Day(1, 20), "-80.00", {{"CODE_TYPE", "IP"}});
        auto *form = OpenProductionReport();
        QPointer<TProductionReport> guard = form;
        QCOMPARE(form->MaskEditYear->text(), "2026");
        // The provider edit offers the employee found as it is typed; leaving takes it.
        AddThroughOwnCursor(*Data().Employee, {{"EMPLOYEE", "WONG"}, {"LASTNAME", "Wong"}});
        form->activateWindow();
        // Focus events need an active window, and it is leaving the field by Tab that takes over
        // the employee found.
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->MaskEditEmployee1->setFocus();
        QTest::keyClicks(form->MaskEditEmployee1, "wo");
        QVERIFY(form->AutoFill.PanelAutoFill->isVisible());
        QTest::keyClick(form->MaskEditEmployee1, Qt::Key_Tab);
        QVERIFY(!form->AutoFill.PanelAutoFill->isVisible());
        QCOMPARE(form->MaskEditEmployee1->text().trimmed(), "WONG");
        // Left in place, WONG would limit the report to an employee without lines, as the payment
        // above belongs to DR1.
        form->MaskEditEmployee1->clear();
        for (const char *year : {"abc", "", "0"}) {
            form->MaskEditYear->setText(QLatin1String(year));
            TMessageRecorder messages;
            QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
            QCOMPARE(Texts(messages), QStringList{"Invalid year selected."});
            QVERIFY(guard && form->isVisible());
        }
        form->MaskEditYear->setText("2024");
        QTest::mouseClick(form->SpinButtonDown, Qt::LeftButton);
        QCOMPARE(form->MaskEditYear->text().trimmed(), "2023");
        QTest::mouseClick(form->SpinButtonUp, Qt::LeftButton);
        QTest::mouseClick(form->SpinButtonUp, Qt::LeftButton);
        QCOMPARE(form->MaskEditYear->text().trimmed(), "2025");
        // A blank year gives the spin button nothing to count from and has to stay blank.
        form->MaskEditYear->clear();
        QTest::mouseClick(form->SpinButtonUp, Qt::LeftButton);
        QCOMPARE(form->MaskEditYear->text().trimmed(), "");

        form->MaskEditYear->setText("2026");
        form->RadioButtonYear->setChecked(true);
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        // Taken from the form before the deferred deletes run, because these destroy the dialog,
        // as the check of guard confirms. The report has to outlive it.
        QPointer<TReportForm> report = form->LastReport;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        QVERIFY(report);
        QStringList texts;
        for (const QString &text : StoredTextList(*report))
            texts << text.trimmed();
        report->close();
        // The year runs up to the month of the clock, so February appears without any lines and
        // March does not appear.
        QVERIFY(texts.contains("For the Year 2026"));
        QVERIFY(texts.contains("January") && texts.contains("February"));
        QVERIFY(!texts.contains("March"));
        QCOMPARE(texts.count("($80.00)"), 4); // January's cell and total, the column, the sum
    }

    void commands()
    {
        AddThroughOwnCursor(*Data().Employee, {{"EMPLOYEE", "CLERK"}, {"LASTNAME", "Clerk"}});
        CurrentEmployee = QStringLiteral("CLERK");
        // The signed-on employee and the security switch are global and would restrict the tests
        // that follow, even after a failed check here.
        const auto restore = qScopeGuard([] {
            SetPracticeSecuritySwitch(false);
            CurrentEmployee.clear();
        });
        TMainForm mainForm;
        mainForm.show();
        TMessageRecorder messages;
        QVERIFY(SetEmployeeRights(*Data().Employee, "CLERK", {30}));
        // The command counts as run even when the right is lacking; the refusal shows as the one
        // message recorded.
        QVERIFY(mainForm.RunCommand("MenuProductionSummary"));
        QCOMPARE(messages.Messages().size(), 1);
        QVERIFY(SetEmployeeRights(*Data().Employee, "CLERK", {31, 44}));
        QVERIFY(mainForm.RunCommand("MenuProductionSummary"));
        // Run a second time to show that the command opens another window instead of raising the
        // first; two are counted and closed below.
        QVERIFY(mainForm.RunCommand("MenuProductionSummary"));
        int open = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TProductionReport *>(w); d && d->isVisible()) {
                ++open;
                d->close();
            }
        QCOMPARE(open, 2);

        TDialogRecorder dialogsShown;
        QVERIFY(mainForm.RunCommand("MenuQuickBooks"));
        QCOMPARE(dialogsShown.Count(), 1);
        QCOMPARE(dialogsShown.Dialogs().at(0).className, "TQuickBooksPostForm");
        // Still the one message from the refusal at the start, so the later commands went through
        // without a complaint.
        QCOMPARE(messages.Messages().size(), 1);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // Checked before any test is set up, so that the child does nothing but its posting run. An
    // exception is written to standard error, which the parent adds to its failure text, and ends
    // the child with code 2.
    if (app.arguments().contains(QStringLiteral("--child"))) {
        try {
            return PostAsChild();
        } catch (const std::exception &error) {
            std::cerr << error.what() << std::endl;
            return 2;
        }
    }
    TstAccounting test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_accounting.moc"
