#include "childprocesses.h"
#include "recordingdevice.h"
#include "reportfixture.h"

#include "data/engine/database.h"
#include "data/engine/query.h"
#include "data/engine/querycursor.h"
#include "data/engine/sqldriver.h"
#include "data/fileform.h"
#include "framework/messagerecorder.h"
#include "reports/reportsforms.h"
#include "reports/sqlform.h"
#include "sqlquery/sqlqueryrun.h"
#include "shell/maincommands.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace {

QString TranTable()
{
    return TDatabase::SqlTableName(FileForm->Tran->TableName());
}

int TranRows()
{
    TQuery count(FileForm->Database());
    count.SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM ") + TranTable());
    count.Open();
    return int(count.Fields(0).AsInteger());
}

// The grid's rows as "a|b|..." lines.
QStringList GridRows(TSQLForm &form)
{
    QAbstractItemModel *model = form.DBGrid1->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->data(model->index(r, c)).toString().trimmed();
        rows << cells.join(u'|');
    }
    return rows;
}

// The window as staff open it, from the main menu's SQL Queries command; closed with this.
class TMenuWindow
{
public:
    TMenuWindow()
    {
        RegisterReportForms();
        if (RunCommandAction(QStringLiteral("MenuSQLQueries")))
            m_form = SQLForm;
    }
    ~TMenuWindow() { delete m_form.data(); }
    TMenuWindow(const TMenuWindow &) = delete;
    TMenuWindow &operator=(const TMenuWindow &) = delete;
    TSQLForm *Form() const { return m_form.data(); }

private:
    QPointer<TSQLForm> m_form;
};

// The process of ours that runs the window's SQLite queries; 0 when none.
int QueryProcess()
{
    for (const QString &pid : ChildProcesses())
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(
                QLatin1String("/quillomar-sqlquery")))
            return pid.toInt();
    return 0;
}

// The memory a process holds now, in bytes.
qint64 ResidentBytes(int pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

const QString Endless = QStringLiteral(
    "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n FROM r) SELECT count(*) AS c FROM r");

} // namespace

class TstSqlForm : public QObject
{
    Q_OBJECT

private:
    // How a window running a query comes to its end.
    enum TEnding { Closed, Freed, Quitting };

    TReportPractice m_practice;
    std::unique_ptr<TSQLForm> m_form;

    // Runs the text with the window's button and waits for its end, the window answering.
    void Run(const QString &sql)
    {
        Start(*m_form, sql);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->Running(), 60000);
    }
    static void Start(TSQLForm &form, const QString &sql)
    {
        form.Memo1->setPlainText(sql);
        QTest::mouseClick(form.ButtonExecute, Qt::LeftButton);
    }
    // Runs the text in the window and waits for its end.
    static void Finish(TSQLForm &form, const QString &sql)
    {
        Start(form, sql);
        QTRY_VERIFY_WITH_TIMEOUT(!form.Running(), 60000);
    }

    // Prints the window's result on a recording printer.
    QList<TDrawn> Print(TRecordingDevice *&device)
    {
        auto owned = std::make_unique<TRecordingDevice>();
        device = owned.get();
        auto *holder = owned.release();
        m_form->PrepareReport = [holder](TReportForm &report) {
            report.Controller.reset(holder);
            report.NoPrinterDialog = true;
        };
        m_form->ButtonPrint->click();
        return device->Drawn;
    }

private slots:
    void initTestCase()
    {
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // A ledger of three lines totalling 1,010.00.
        const std::pair<const char *, const char *> lines[] = {
            {"AAA", "1000.00"}, {"AAA", "0.01"}, {"BBB", "9.99"}};
        int item = 0;
        for (const auto &[patient, amount] : lines)
            AddThroughOwnCursor(*FileForm->Tran, {{"ITEM", ++item}, {"PATIENT", patient},
                                                  {"CODE", QStringLiteral("C%1").arg(item)},
                                                  {"EXTENDED", amount}});
    }
    void init()
    {
        m_form = std::make_unique<TSQLForm>();
    }
    void cleanup()
    {
        m_form.reset();
    }
    void cleanupTestCase()
    {
        m_practice.Stop();
    }

    void refusedWords_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("word");
        QTest::newRow("part of a field name") << "select UPDATED_BY from Patient" << "UPDATE";
        QTest::newRow("first in the order wins") << "drop table x; alter table y" << "ALTER";
        QTest::newRow("in a literal") << "select * from x where a = 'grant'" << "GRANT";
        QTest::newRow("insert passes") << "insert into x (a) values (1)" << "";
    }
    void refusedWords()
    {
        QFETCH(QString, sql);
        QFETCH(QString, word);
        QCOMPARE(RefusedSqlWord(sql), word);
        if (word.isEmpty())
            return;
        TMessageRecorder messages;
        Run(sql);
        QCOMPARE(messages.Last().text, QStringLiteral("The SQL command ") + word
                                           + QStringLiteral(" is not permitted in Quillomar SQL queries."));
        QVERIFY(!m_form->Query().Active());
    }

    // Typed into the window and run with its button: refused with the system's message,
    // nothing stored changes, and the next query runs.
    void writesAreRefusedByTheEngine_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("postgresOnly");
        const auto command = [](const char *word) { return RefusedCommandMessage(QLatin1String(word)); };
        const auto function = [](const char *word) {
            return RefusedWordMessage(QLatin1String(word), TReadingQueryCheck::Function);
        };
        const QString several = QStringLiteral("Only one SQL statement can be run at a time.");
        QTest::newRow("insert") << "INSERT INTO %1 (ITEM, PATIENT) VALUES (99, 'ZZZ')"
                                << command("INSERT") << false;
        QTest::newRow("two statements") << "SELECT 1 FROM %1; INSERT INTO %1 (ITEM) VALUES (98)"
                                        << several << false;
        QTest::newRow("pragma rekey") << "PRAGMA rekey = 'x'" << command("PRAGMA") << false;
        QTest::newRow("attach") << "ATTACH DATABASE 'other.db' AS other" << command("ATTACH")
                                << false;
        QTest::newRow("vacuum") << "VACUUM" << command("VACUUM") << false;
        QTest::newRow("with then insert")
            << "WITH n AS (SELECT 'ZZZ' AS p) INSERT INTO %1 (PATIENT) SELECT p FROM n"
            << QStringLiteral("Quillomar SQL queries can only read data: this query would "
                              "change it.")
            << false;
        QTest::newRow("ending another session")
            << "SELECT pg_terminate_backend(pid) AS ended FROM pg_stat_activity"
            << function("PG_TERMINATE_BACKEND") << true;
        QTest::newRow("query text through ts_rewrite")
            << "SELECT ts_rewrite('a'::tsquery, 'SELECT pg_terminate_backend(pid)::text::tsquery, "
               "''b''::tsquery FROM pg_stat_activity') AS q FROM %1"
            << function("TS_REWRITE") << true;
    }
    void writesAreRefusedByTheEngine()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QFETCH(bool, postgresOnly);
        if (postgresOnly && !FileForm->Database()->IsPostgres())
            QSKIP("A function of the database server");
        const int before = TranRows();
        TMessageRecorder messages;
        Run(sql.arg(TranTable()));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(TranRows(), before);
        QCOMPARE(m_form->DBGrid1->model()->rowCount(), 0);
        // The connection still answers queries afterwards.
        Run(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(TranTable()));
        QCOMPARE(GridRows(*m_form), QStringList{QString::number(before)});
    }

    void exactAmounts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("sum") << "SELECT SUM(EXTENDED) AS TOTAL FROM %1" << QStringList{"1010.00"};
        QTest::newRow("max under 5") << "SELECT MAX(EXTENDED) AS M FROM %1 WHERE EXTENDED < 5"
                                     << QStringList{"0.01"};
        QTest::newRow("compared with 1.00")
            << "SELECT CODE FROM %1 WHERE EXTENDED > 1.00 ORDER BY CODE" << QStringList{"C1", "C3"};
        QTest::newRow("grouped by patient")
            << "SELECT PATIENT, SUM(EXTENDED) AS TOTAL FROM %1 GROUP BY PATIENT ORDER BY PATIENT"
            << QStringList{"AAA|1000.01", "BBB|9.99"};
        QTest::newRow("a line") << "SELECT EXTENDED FROM %1 WHERE CODE = 'C3'" << QStringList{"9.99"};
        QTest::newRow("with then select")
            << "WITH mine AS (SELECT CODE AS c, PATIENT AS p FROM %1) SELECT c FROM mine "
               "WHERE p = 'AAA' ORDER BY c"
            << QStringList{"C1", "C2"};
    }
    void exactAmounts()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, rows);
        TMessageRecorder messages;
        Run(sql.arg(TranTable()));
        QCOMPARE(messages.Last().text, QString());
        QCOMPARE(GridRows(*m_form), rows);
    }

    void printing()
    {
        TMessageRecorder messages;
        m_form->ButtonPrint->click();
        QCOMPARE(messages.Last().text, QStringLiteral("The query result is empty."));

        Run(QStringLiteral("SELECT PATIENT, COUNT(*) AS COUNTED FROM %1 GROUP BY PATIENT ORDER BY PATIENT")
                .arg(TranTable()));
        TRecordingDevice *device = nullptr;
        const QList<TDrawn> drawn = Print(device);
        QStringList texts;
        QList<QRect> rects;
        int rules = 0;
        for (const TDrawn &d : drawn) {
            if (d.kind == TDrawn::Text) {
                // PostgreSQL names computed columns in lower case.
                texts << d.text.toUpper();
                rects << d.rect;
            } else if (d.kind == TDrawn::Line) {
                ++rules;
            }
        }
        QCOMPARE(texts, (QStringList{"PATIENT", "COUNTED", "AAA", "2", "BBB", "1"}));
        QVERIFY(rules >= 2);
        // The count stands right-aligned under its heading; the codes left-aligned.
        QVERIFY(qAbs(rects.at(3).right() - rects.at(1).right()) <= 2);
        QVERIFY(rects.at(3).left() > rects.at(1).left());
        QCOMPARE(rects.at(2).left(), rects.at(0).left());
        QCOMPARE(messages.Count(), 1);
    }

    void printingKeepsToTheColumnTable()
    {
        QStringList columns;
        for (int n = 1; n <= 45; ++n)
            columns << QStringLiteral("%1 AS F%1").arg(n);
        Run(QStringLiteral("SELECT %1 FROM %2 WHERE CODE = 'C1'").arg(columns.join(", "), TranTable()));
        TRecordingDevice *device = nullptr;
        Print(device);
        const QStringList texts = device->Texts().join(u'\n').toUpper().split(u'\n');
        QVERIFY(texts.contains(QStringLiteral("F41")));
        QVERIFY(!texts.contains(QStringLiteral("F42")));
        QCOMPARE(texts.last(), QStringLiteral("Only the first 41 fields are printed.").toUpper());
    }

    // A large result is read whole as the query runs, amounts exact, and printed whole; one
    // past the window's bound is cut there, and the window says so under the grid.
    void largeResultIsReadWithinItsBounds()
    {
        // The three ledger lines crossed six times: 729 rows.
        const QString sql = QStringLiteral("SELECT a.CODE AS C1, b.EXTENDED AS AMOUNT FROM %1 a, %1 b, %1 c, "
                                           "%1 d, %1 e, %1 f")
                                .arg(TranTable());
        TMessageRecorder messages;
        Run(sql);
        QAbstractItemModel *grid = m_form->DBGrid1->model();
        QVERIFY(m_form->Query().AtEnd());
        QCOMPARE(m_form->Query().RowCount(), 729);
        QVERIFY(m_form->LabelCut->isHidden());
        QCOMPARE(grid->rowCount(), 729);
        QStringList amounts;
        for (int r = 0; r < grid->rowCount(); ++r)
            amounts << grid->data(grid->index(r, 1)).toString();
        QCOMPARE(amounts.count(QStringLiteral("1000.00")), 243);
        QCOMPARE(amounts.count(QStringLiteral("0.01")), 243);
        TRecordingDevice *device = nullptr;
        Print(device);
        QCOMPARE(device->Texts().count(QStringLiteral("C2")), 243);

        m_form->Bounds.Rows = 100;
        Run(sql);
        QCOMPARE(m_form->Query().RowCount(), 100);
        QVERIFY(m_form->LabelCut->isVisibleTo(m_form.get()));
        QCOMPARE(m_form->LabelCut->text(),
                 QStringLiteral("Only the first 100 rows of the result are shown."));
        QCOMPARE(messages.Count(), 0);
        // A new run ends the note of the one before.
        Run(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(TranTable()));
        QCOMPARE(GridRows(*m_form), QStringList{QStringLiteral("3")});
        QVERIFY(m_form->LabelCut->isHidden());
    }

    // On SQLite the window starts the process that runs its queries as it opens, so that the
    // data is open there by the first query, and closing the window ends the process.
    void openingTheWindowStartsItsProcess()
    {
        if (FileForm->Database()->IsPostgres())
            QSKIP("The server's queries run in no process of ours");
        const QStringList before = ChildProcesses();
        m_form->FormSetup();
        QVERIFY(m_form->QueryRun());
        const QStringList opened = ChildProcesses();
        QCOMPARE(opened.size(), before.size() + 1);
        Run(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(TranTable()));
        QCOMPARE(GridRows(*m_form), QStringList{QStringLiteral("3")});
        QCOMPARE(ChildProcesses(), opened);
        m_form.reset();
        QCOMPARE(ChildProcesses(), before);
    }

    // A query that does not end stops at the window's bound with its message, or sooner at
    // its Cancel button, while the window goes on answering; either way the window runs the
    // next query.
    void endlessQueryIsStopped()
    {
        const QString endless = QStringLiteral(
            "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n FROM r) SELECT count(*) AS c FROM r");
        TMessageRecorder messages;
        m_form->Bounds.Seconds = 1;
        Run(endless);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("The query was stopped: it ran longer than 1 second."));
        QCOMPARE(m_form->DBGrid1->model()->rowCount(), 0);

        m_form->Bounds.Seconds = 3600;
        Start(*m_form, endless);
        // The click returned with the query running and the window live.
        QVERIFY(m_form->Running());
        QVERIFY(m_form->ButtonCancel->isEnabled() && !m_form->ButtonExecute->isEnabled());
        QTest::qWait(300);
        QTest::mouseClick(m_form->ButtonCancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->Running(), 2000);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(m_form->LabelCut->text(), QStringLiteral("The query was cancelled."));
        QCOMPARE(m_form->DBGrid1->model()->rowCount(), 0);
        QVERIFY(m_form->ButtonExecute->isEnabled());
        QVERIFY(!m_form->ButtonCancel->isEnabled());

        Run(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(TranTable()));
        QCOMPARE(GridRows(*m_form), QStringList{QStringLiteral("3")});
        QCOMPARE(messages.Count(), 1);
    }

    // Two windows run side by side, each to its own bound: the one of 1 second ends then,
    // while the other goes on to its 3 seconds.
    void twoWindowsEndAtTheirOwnBounds()
    {
        const QString endless = QStringLiteral(
            "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n FROM r) SELECT count(*) AS c FROM r");
        TMessageRecorder messages;
        TSQLForm other;
        m_form->Bounds.Seconds = 3;
        other.Bounds.Seconds = 1;
        QElapsedTimer took;
        took.start();
        Start(*m_form, endless);
        Start(other, endless);
        QVERIFY(took.elapsed() < 500);
        QVERIFY(m_form->Running() && other.Running());
        QTRY_VERIFY_WITH_TIMEOUT(!other.Running(), 5000);
        const qint64 first = took.elapsed();
        QVERIFY(m_form->Running());
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("The query was stopped: it ran longer than 1 second."));
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->Running(), 8000);
        const qint64 second = took.elapsed();
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("The query was stopped: it ran longer than 3 seconds."));
        QVERIFY2(first >= 1000 && first < 2900, qPrintable(QString::number(first)));
        QVERIFY2(second >= 3000 && second < 6000, qPrintable(QString::number(second)));
    }

    // Closing the window, freeing it, or the program quitting during a query ends the query
    // at once, long before its bound, and says nothing.
    void closingDuringAQueryEndsItAtOnce_data()
    {
        QTest::addColumn<int>("ending");
        QTest::newRow("the window closed") << int(Closed);
        QTest::newRow("the window freed") << int(Freed);
        QTest::newRow("the program quitting") << int(Quitting);
    }
    void closingDuringAQueryEndsItAtOnce()
    {
        QFETCH(int, ending);
        const QString endless = QStringLiteral(
            "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n FROM r) SELECT count(*) AS c FROM r");
        TMessageRecorder messages;
        auto *form = new TSQLForm;
        QPointer<TSQLForm> alive(form);
        form->Bounds.Seconds = 60;
        Start(*form, endless);
        QTest::qWait(300);
        QVERIFY(form->Running());
        QElapsedTimer took;
        took.start();
        switch (ending) {
        case Closed:
            QTest::mouseClick(form->ButtonClose, Qt::LeftButton);
            break;
        case Freed:
            delete form;
            break;
        case Quitting:
            // The program's message loop ends as a quit ends it, and the application says
            // aboutToQuit as it does then; the windows outlive it, as they do the loop in the
            // program, and are freed after.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCOMPARE(QCoreApplication::exec(), 0);
            QVERIFY(!form->Running());
            delete form;
            break;
        }
        QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 1500);
        QCOMPARE(messages.Count(), 0);
        if (FileForm->Database()->IsPostgres()) {
            TQuery running(FileForm->Database());
            running.SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM pg_stat_activity WHERE state "
                                          "= 'active' AND query LIKE '%RECURSIVE r(n)%' AND pid "
                                          "<> pg_backend_pid()"));
            QTRY_VERIFY_WITH_TIMEOUT((running.Close(), running.Open(), running.Fields(0).AsInteger() == 0),
                                     2000);
        }
    }

    // Text nested past the query reader's bound, typed into the window opened from the menu,
    // is refused with a word on either engine: the program and the query program live on,
    // and the same window runs a text nested as deep as real queries go.
    void deepTextIsRefusedWithAWord_data()
    {
        QTest::addColumn<QString>("sql");
        const auto repeated = [](const char *text, int times) {
            return QString::fromLatin1(text).repeated(times);
        };
        QTest::newRow("12,000 brackets")
            << "SELECT " + repeated("(", 12000) + "EXTENDED" + repeated(")", 12000) + " AS E FROM %1";
        QTest::newRow("100,000 NOTs")
            << "SELECT COUNT(*) AS N FROM %1 WHERE " + repeated("NOT ", 100000) + "EXTENDED > 1";
        QTest::newRow("100,000 minus signs")
            << "SELECT " + repeated("- ", 100000) + "EXTENDED AS E FROM %1";
    }
    void deepTextIsRefusedWithAWord()
    {
        QFETCH(QString, sql);
        RegisterReportForms();
        TMessageRecorder messages;
        QVERIFY(RunCommandAction(QStringLiteral("MenuSQLQueries")));
        QPointer<TSQLForm> window = SQLForm;
        QVERIFY(window);
        const auto closed = qScopeGuard([&window] {
            delete window.data();
            SQLForm = nullptr;
        });
        Start(*window, sql.arg(TranTable()));
        QTRY_VERIFY_WITH_TIMEOUT(!window->Running(), 60000);
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Last().text.contains(QStringLiteral("The SQL text nests too deep to be read")),
                 qPrintable(messages.Last().text.left(300)));
        QCOMPARE(window->DBGrid1->model()->rowCount(), 0);

        const QString brackets = QStringLiteral("(").repeated(30);
        Start(*window, QStringLiteral("SELECT SUM(%1EXTENDED%2) AS T FROM %3")
                           .arg(brackets, QStringLiteral(")").repeated(30), TranTable()));
        QTRY_VERIFY_WITH_TIMEOUT(!window->Running(), 60000);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(GridRows(*window), QStringList{QStringLiteral("1010.00")});
    }

    // Staff type a query, run it and leave the program with the window still showing its
    // result: the window goes whole (its grid lets go of the result before the result is
    // freed; a sanitized build names a slip there) and the practice's rows stay as they were.
    void closingOnAResultLeavesTheRowsAsTheyWere()
    {
        const TMenuWindow window;
        TSQLForm *form = window.Form();
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::mouseClick(form->Memo1->viewport(), Qt::LeftButton);
        QTest::keyClicks(form->Memo1, QStringLiteral("SELECT COUNT(*) AS N FROM ") + TranTable());
        QTest::mouseClick(form->ButtonExecute, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 60000);
        QCOMPARE(GridRows(*form), QStringList{QStringLiteral("3")});
        // The server folds an unquoted name to lower case.
        QCOMPARE(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString().toUpper(),
                 QStringLiteral("N"));
        // The header measured again as the window goes, as it is after a new result.
        form->DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        delete window.Form();
        QVERIFY(!window.Form());
        QCOMPARE(TranRows(), 3);
    }

    // A crash of the process that runs the window's queries is told as a crash, with its
    // signal, never as a memory stop; the next query runs in a process started anew.
    void crashIsToldAsACrash()
    {
        if (FileForm->Database()->IsPostgres())
            QSKIP("The server's queries run in no process of ours");
        // In a build with the address sanitizer, its handler would catch the signal and end
        // the process with an exit code of its own: the process is to die of the signal.
        const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "handle_segv=0");
        const auto restore = qScopeGuard([&sanitizer] { qputenv("ASAN_OPTIONS", sanitizer); });
        const TMenuWindow window;
        TSQLForm *form = window.Form();
        QVERIFY(form);
        TMessageRecorder messages;
        Start(*form, Endless);
        QTRY_VERIFY(QueryProcess() != 0);
        QTest::qWait(300);
        QVERIFY(form->Running());
        ::kill(QueryProcess(), SIGSEGV);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 5000);
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Last().text.startsWith(QLatin1String(
                     "The query was stopped: the process that runs the queries crashed (signal 11")),
                 qPrintable(messages.Last().text));
        Finish(*form, QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(TranTable()));
        QCOMPARE(GridRows(*form), QStringList{QStringLiteral("3")});
        QCOMPARE(messages.Count(), 1);
    }

    // A query stopped at the memory its process may take leaves no process holding that
    // memory while the window stays open: another, holding little, waits for the next query.
    void memoryStopGivesTheMemoryBack()
    {
        if (FileForm->Database()->IsPostgres())
            QSKIP("The server's queries run in no process of ours");
        if (!QueryMemoryBounded())
            QSKIP("This build's query process holds to no memory bound");
        const TMenuWindow window;
        TSQLForm *form = window.Form();
        QVERIFY(form);
        TMessageRecorder messages;
        form->Bounds.ProcessBytes = 160LL * 1024 * 1024;
        Finish(*form, QStringLiteral(
                         "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE "
                         "n < 300) SELECT a.n AS a, b.n AS b FROM r a, r b, r c, r d, r e "
                         "ORDER BY a.n * 7 + b.n * 5 + c.n * 3 + d.n - e.n"));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("The query was stopped: it needed more than "
                                                      "160 MB of this workstation's memory."));
        QTRY_VERIFY(QueryProcess() != 0);
        const qint64 held = ResidentBytes(QueryProcess());
        QVERIFY2(held < 64LL * 1024 * 1024, qPrintable(QString::number(held)));
        Finish(*form, QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(TranTable()));
        QCOMPARE(GridRows(*form), QStringList{QStringLiteral("3")});
    }

    // An extension in the server's public schema (as extensions usually are) leaves the
    // window open to every query that reaches none of its functions or operators; those that
    // do are refused, by name or through an operator.
    void extensionLeavesTheWindowUsable()
    {
        if (!FileForm->Database()->IsPostgres())
            QSKIP("Extensions are a server's");
        TQuery exists(FileForm->Database());
        exists.SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM pg_extension WHERE extname = "
                                     "'pg_trgm'"));
        exists.Open();
        const bool made = exists.Fields(0).AsInteger() == 0;
        exists.Close();
        if (made) {
            try {
                FileForm->Database()->Driver().Execute(
                    QStringLiteral("CREATE EXTENSION pg_trgm SCHEMA public"));
            } catch (const EDatabaseError &error) {
                QSKIP(qPrintable(error.Message()));
            }
        }
        // Every role may execute its functions, as where it was installed before the
        // practice's first window.
        FileForm->Database()->Driver().Execute(QStringLiteral(
            "DO $$DECLARE f regprocedure; BEGIN FOR f IN SELECT d.objid FROM pg_depend d JOIN "
            "pg_extension e ON e.oid = d.refobjid WHERE e.extname = 'pg_trgm' AND d.classid = "
            "'pg_proc'::regclass LOOP EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO PUBLIC', "
            "f); END LOOP; END$$"));
        const auto dropped = qScopeGuard([made] {
            if (made)
                FileForm->Database()->Driver().Execute(QStringLiteral("DROP EXTENSION pg_trgm"));
        });
        const TMenuWindow window;
        TSQLForm *form = window.Form();
        QVERIFY(form);
        TMessageRecorder messages;
        const auto run = [form](const QString &sql) { Finish(*form, sql); };
        run(QStringLiteral("SELECT COUNT(*) AS N, MAX(LENGTH(CODE) % 3) AS M FROM %1").arg(TranTable()));
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(GridRows(*form), QStringList{QStringLiteral("3|2")});
        const struct {
            QString Sql;
            QString Message;
        } refused[] = {
            {QStringLiteral("SELECT public.similarity(CODE, 'C1') AS S FROM %1"),
             RefusedWordMessage(QStringLiteral("SIMILARITY"), TReadingQueryCheck::Function)},
            {QStringLiteral("SELECT CODE FROM %1 WHERE CODE OPERATOR(public.%) 'C1'"),
             RefusedCommandMessage(QStringLiteral("OPERATOR"))},
        };
        for (const auto &text : refused) {
            run(text.Sql.arg(TranTable()));
            QCOMPARE(messages.Last().text, text.Message);
        }
        QCOMPARE(messages.Count(), 2);
    }

    // A cancelled query ends its transaction once: no statement follows it there to fail
    // again into the server's log.
    void cancelLeavesNoSecondError()
    {
        if (!FileForm->Database()->IsPostgres())
            QSKIP("A server's log");
        TQuery logged(FileForm->Database());
        logged.SetSQL(QStringLiteral("SELECT setting AS S FROM pg_settings WHERE name = "
                                     "'data_directory'"));
        logged.Open();
        QFile log(QFileInfo(logged.Fields(0).AsString()).absolutePath()
                  + QStringLiteral("/server.log"));
        logged.Close();
        if (!log.open(QIODevice::ReadOnly))
            QSKIP("The server's log is not beside its data folder");
        log.seek(log.size());
        const TMenuWindow window;
        TSQLForm *form = window.Form();
        QVERIFY(form);
        Start(*form, Endless);
        QTest::qWait(500);
        QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 5000);
        QCOMPARE(form->LabelCut->text(), QStringLiteral("The query was cancelled."));
        // The server writes its log in its own time, later on a busy machine.
        QString written;
        QTRY_VERIFY_WITH_TIMEOUT(
            (written += QString::fromUtf8(log.readAll()))
                .contains(QLatin1String("canceling statement due to user request")),
            20000);
        // A second error would follow at once.
        QTest::qWait(300);
        written += QString::fromUtf8(log.readAll());
        QVERIFY2(!written.contains(QLatin1String("current transaction is aborted")),
                 qPrintable(written));
    }

    // The window's query process is no other workstation to its own: the practice's data is
    // re-keyed on this workstation with the window open, and the window reads on under the
    // new key.
    void reKeyLetsTheWindowGo()
    {
        if (FileForm->Database()->IsPostgres())
            QSKIP("A server's data is encrypted by the server");
        const TMenuWindow window;
        TSQLForm *form = window.Form();
        QVERIFY(form);
        TMessageRecorder messages;
        const QString count = QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(TranTable());
        Finish(*form, count);
        QCOMPARE(GridRows(*form), QStringList{QStringLiteral("3")});
        QVERIFY(QueryProcess() != 0);
        TDatabase &db = *FileForm->Database();
        const QByteArray key = db.Params().Key;
        db.ChangeKey(QByteArrayLiteral("another practice key"));
        const auto restored = qScopeGuard([&db, key] { db.ChangeKey(key); });
        Finish(*form, count);
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(GridRows(*form), QStringList{QStringLiteral("3")});
    }
};

QTEST_MAIN(TstSqlForm)
#include "tst_sqlform.moc"
