// Times the SQL window's run of a query typed by staff (TReadOnlyQueryRun: on SQLite in a
// process of its own that hands its rows over, on PostgreSQL in a read-only transaction as
// the reading role with each row's size bounded) against the engine's own cursor reading the
// same rows on a connection of the program in the same run: a narrow and a wide result of a
// table of its own (10,000 rows by default), and a window's first query (its process started
// and the data opened, or its connection and role made ready; on SQLite also with the
// process started as the window opens) against the same cursor.
// A loaded machine moves both sides' times from one moment to the next, so each query is
// timed in pairs, the window and the cursor one right after the other (which goes first
// changing from pair to pair), after both were warmed alike; each pair gives a ratio, and
// the median of those ratios is the figure the 1.3x aim is read from, beside the ratio of
// the two sides' medians.
// A measurement, not a test: it exits 1 only when it could not measure.

#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/querycursor.h"
#include "data/engine/table.h"
#include "practicebench.h"
#include "sqlquery/sqlqueryrun.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

// The ratios of the pairs, each the window's time over the cursor's.
TTimings PairRatios(const TTimings &window, const TTimings &cursor)
{
    TTimings ratios;
    for (qsizetype i = 0; i < qMin(window.size(), cursor.size()); ++i)
        if (cursor.at(i) > 0)
            ratios << window.at(i) / cursor.at(i);
    return ratios;
}

// The value a share of the sorted values lie at or under (0.25: the lower quartile).
double Quantile(TTimings values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, qsizetype(share * double(values.size()))));
}

// Each side run warm times untimed, alike, then runs pairs of the two, the side going first
// changing from pair to pair, so that a load that rises or falls weighs on both alike.
std::pair<TTimings, TTimings> TimedInPairs(int runs, int warm, const std::function<double()> &window,
                                           const std::function<double()> &cursor)
{
    for (int i = 0; i < warm; ++i) {
        window();
        cursor();
    }
    TTimings windowTimes;
    TTimings cursorTimes;
    for (int i = 0; i < qMax(runs, 1); ++i) {
        if (i % 2 == 0) {
            windowTimes << window();
            cursorTimes << cursor();
        } else {
            cursorTimes << cursor();
            windowTimes << window();
        }
    }
    return {windowTimes, cursorTimes};
}

QString Line(const QString &name, const TTimings &window, const TTimings &cursor, qint64 rows)
{
    const double median = Median(window);
    const double cursorMedian = Median(cursor);
    const TTimings ratios = PairRatios(window, cursor);
    return QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9")
        .arg(name, -24)
        .arg(median, 13, 'f', 1)
        .arg(Worst(window), 8, 'f', 1)
        .arg(cursorMedian, 13, 'f', 1)
        .arg(Worst(cursor), 8, 'f', 1)
        .arg(cursorMedian > 0 ? median / cursorMedian : 0, 17, 'f', 2)
        .arg(Median(ratios), 16, 'f', 2)
        .arg(QStringLiteral("%1-%2")
                 .arg(Quantile(ratios, 0.25), 0, 'f', 2)
                 .arg(Quantile(ratios, 0.75), 0, 'f', 2),
             11)
        .arg(rows);
}

// A table of ledger-like rows: a few short fields, and wide ones of the lengths a patient's
// or a note's hold.
void MakeRows(TDatabase &db, int rows)
{
    db.CreateTable(QStringLiteral("sqlbench"),
                   QStringLiteral("CODE,Char,10;DATE,Date;AMOUNT,Numeric,12,2;ITEM,Integer;"
                                  "NAME,Char,40;ADDRESS,Char,60;CITY,Char,30;NOTE,Char,200;"
                                  "PAID,Logical;MEMO,Memo"));
    TTable table(&db);
    table.SetTableName(QStringLiteral("sqlbench"));
    table.Open();
    const QString memo = QString(400, u'm');
    for (int done = 0; done < rows;) {
        TTransaction batch(db);
        for (int i = 0; i < 2000 && done < rows; ++i, ++done) {
            table.Append();
            table.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("C%1").arg(done % 997));
            table.FieldByName(QStringLiteral("DATE")).SetAsDate(QDate(2024, 1, 1).addDays(done % 700));
            table.FieldByName(QStringLiteral("AMOUNT")).SetAsDecimal(TDecimal(done * 37 % 100000, 2));
            table.FieldByName(QStringLiteral("ITEM")).SetAsInteger(done);
            table.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("PATIENT NAME %1").arg(done));
            table.FieldByName(QStringLiteral("ADDRESS")).SetAsString(QStringLiteral("%1 LONG STREET NAME, APARTMENT 12").arg(done));
            table.FieldByName(QStringLiteral("CITY")).SetAsString(QStringLiteral("SPRINGFIELD"));
            table.FieldByName(QStringLiteral("NOTE")).SetAsString(QString(150, u'n'));
            table.FieldByName(QStringLiteral("PAID")).SetAsBoolean(done % 2 == 0);
            table.FieldByName(QStringLiteral("MEMO")).SetAsString(memo);
            table.Post();
        }
        batch.Commit();
    }
}

// Every row of the text through the engine's own cursor, as any window of the program reads.
double EngineCursor(TDatabase &db, const QString &sql, qint64 &rows)
{
    const auto start = BenchClock::now();
    TTransaction reading(db); // PostgreSQL reads through a cursor of the server
    TQueryCursor cursor(&db);
    cursor.Open(sql, QueryRowsAtATime);
    while (cursor.FetchMore(QueryRowsAtATime) > 0) {
    }
    rows = cursor.RowCount();
    return MsSince(start);
}

double WindowRun(TReadOnlyQueryRun &run, const QString &sql, qint64 &rows)
{
    const auto start = BenchClock::now();
    TQueryCursor cursor;
    run.Run(sql, cursor);
    rows = cursor.RowCount();
    const double ms = MsSince(start);
    cursor.Close();
    return ms;
}

void Measure(const TConnectionParams &params, const QString &engine, int rows, int runs,
             int warm, QTextStream &out)
{
    TDatabase db(params);
    MakeRows(db, rows);
    const QString narrow =
        QStringLiteral("SELECT CODE, DATE, AMOUNT, ITEM FROM sqlbench ORDER BY ITEM");
    const QString wide = QStringLiteral("SELECT * FROM sqlbench ORDER BY ITEM");
    TPracticeLocation location;
    location.Engine = engine;
    out << RunHeading(location) << Qt::endl;
    out << engine << ": the SQL window's run (window) against the engine's cursor (cursor), ms"
        << Qt::endl;
    out << QStringLiteral("%1 | window median | worst | cursor median | worst | ratio of medians "
                          "| median pair ratio | pair ratios | rows")
               .arg(QStringLiteral("query"), -24)
        << Qt::endl;
    qint64 count = 0;
    EngineCursor(db, narrow, count);
    // A window's first query: its process started (or its connection made) by the query, or
    // as a window does on SQLite, when it opens, the query typed a second later.
    const auto firstQuery = [&](const QString &name, bool openedAhead) {
        TReadOnlyQueryRun first(params);
        if (openedAhead) {
            first.Prepare();
            QThread::msleep(1000);
        }
        const double window = WindowRun(first, narrow, count);
        const double cursor = EngineCursor(db, narrow, count);
        out << Line(name, {window}, {cursor}, count) << Qt::endl;
    };
    firstQuery(QStringLiteral("first query of a window"), false);
    if (params.Kind == TConnectionParams::Engine::Sqlite)
        firstQuery(QStringLiteral("first query, opened ahead"), true);
    const auto measure = [&](TReadOnlyQueryRun &run, const char *narrowName, const char *wideName) {
        for (const auto &[name, text] : {std::pair{narrowName, narrow}, std::pair{wideName, wide}}) {
            const auto &sql = text; // a lambda may not name a structured binding (clang 14)
            const auto [window, cursor] = TimedInPairs(
                runs, warm, [&] { return WindowRun(run, sql, count); },
                [&] { return EngineCursor(db, sql, count); });
            out << Line(QLatin1String(name), window, cursor, count) << Qt::endl;
        }
    };
    TReadOnlyQueryRun run(params);
    measure(run, "narrow result", "wide result");
    if (params.Kind == TConnectionParams::Engine::Sqlite) {
        // The same run inside this process, as it was before it had a process of its own:
        // what the process and the handing over of the rows cost.
        TReadOnlyQueryRun here(params, TReadOnlyQueryRun::InThisProcess);
        measure(here, "narrow, in this process", "wide, in this process");
    }
    out << "the aim (the window within 1.3x the cursor) is read from the median pair ratio of "
           "the narrow and wide results; pair ratios: the middle half of the pairs' ratios"
        << Qt::endl;
    if (run.PeakBytes() > 0)
        out << "the query's process at its peak: " << run.PeakBytes() / (1024 * 1024) << " MB"
            << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the SQL window's run of a query against the engine's own cursor, on a table of "
        "its own that it removes afterwards."));
    parser.addHelpOption();
    const TScratchOptions placeOptions;
    placeOptions.AddTo(parser);
    const QCommandLineOption rowsOption(QStringLiteral("rows"),
                                        QStringLiteral("Rows of the table (default 10000)."),
                                        QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption repeatsOption(
        QStringLiteral("repeats"), QStringLiteral("Timed pairs of each query (default 21)."),
        QStringLiteral("n"), QStringLiteral("21"));
    const QCommandLineOption warmOption(
        QStringLiteral("warm"),
        QStringLiteral("Untimed runs of each side before a query's pairs (default 2)."),
        QStringLiteral("n"), QStringLiteral("2"));
    parser.addOptions({rowsOption, repeatsOption, warmOption});
    parser.process(app);

    QTextStream out(stdout);
    QStringList engines;
    QString why;
    if (!placeOptions.Engines(parser, engines, why)) {
        out << why << Qt::endl;
        return 1;
    }
    int failed = 0;
    for (const QString &engine : std::as_const(engines)) {
        TScratchPlace place;
        if (!placeOptions.Make(parser, engine, QStringLiteral("sqlquerybench"),
                               QStringLiteral("qsb"), place, why)) {
            out << why << Qt::endl;
            failed = 1;
            continue;
        }
        const TConnectionParams &params = place.Params;
        try {
            Measure(params, engine, qMax(parser.value(rowsOption).toInt(), 1),
                    parser.value(repeatsOption).toInt(), qMax(parser.value(warmOption).toInt(), 0),
                    out);
        } catch (const EDatabaseError &error) {
            out << error.Message() << Qt::endl;
            failed = 1;
        }
        // A server may be shared: what the run made goes with it. The reading role stays, as
        // it does for a practice.
        if (params.Kind == TConnectionParams::Engine::Postgres) {
            try {
                TDatabase db(params);
                db.Driver().Execute(QStringLiteral("DROP SCHEMA %1 CASCADE")
                                        .arg(TSqlDriver::QuoteIdentifier(params.Schema)));
            } catch (const EDatabaseError &error) {
                out << error.Message() << Qt::endl;
            }
        }
    }
    return failed;
}
