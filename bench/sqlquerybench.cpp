// Times the SQL window's run of a query typed by staff (TReadOnlyQueryRun: on SQLite in a
// process of its own, its rows handed over; on PostgreSQL in a read-only transaction as the
// reading role, each row's size bounded) against the engine's own cursor reading the same
// rows on the practice's connection in the same run, on a generated practice
// (quil_genpractice): a narrow and a wide result of 10,000 ledger lines, and the first query
// of a window (its process started, or its role checked) against the same cursor.
// A measurement, not a test: it exits 1 only when it could not measure.

#include "practicebench.h"

#include "data/engine/errors.h"
#include "data/engine/querycursor.h"
#include "data/fileform.h"
#include "framework/messagerecorder.h"
#include "reports/sqlqueryrun.h"

#include <QApplication>
#include <QTextStream>

namespace {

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
    run.End(cursor);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the SQL window's run of a query against the engine's own cursor."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption repeats(QStringLiteral("repeats"),
                                     QStringLiteral("Times each query is run (default 5)."),
                                     QStringLiteral("n"), QStringLiteral("5"));
    parser.addOption(repeats);
    parser.process(app);

    QTextStream out(stdout);
    TPracticeLocation location;
    QString why;
    if (!locationOptions.Read(parser, location, why)) {
        out << why << Qt::endl;
        return 1;
    }
    out << RunHeading(location) << Qt::endl;
    try {
        TBenchHost host;
        auto form = StartPractice(location, host);
        TMessageRecorder messages;
        TDatabase &db = *form->Database();
        const int runs = qMax(parser.value(repeats).toInt(), 1);
        const QString tran = form->Tran->SqlName();
        const QString narrow = QStringLiteral("SELECT PATIENT, DATE, CODE, EXTENDED FROM %1 "
                                              "ORDER BY RECNO LIMIT 10000")
                                   .arg(tran);
        const QString wide = QStringLiteral("SELECT * FROM %1 ORDER BY RECNO LIMIT 10000").arg(tran);
        out << location.Engine << ": the SQL window's run against the engine's cursor" << Qt::endl;
        TRunTable table(out, QStringLiteral("query"), QStringLiteral("rows"));
        qint64 rows = 0;
        {
            // A window's first query: its process started and the practice opened (SQLite),
            // its reading role checked (PostgreSQL).
            const auto start = BenchClock::now();
            TReadOnlyQueryRun first(location.Params);
            TQueryCursor cursor;
            first.Run(narrow, cursor);
            const double program = MsSince(start);
            rows = cursor.RowCount();
            first.End(cursor);
            table.Line(QStringLiteral("first query of a window"), program,
                       EngineCursor(db, narrow, rows), rows);
        }
        TReadOnlyQueryRun run(location.Params);
        qint64 ignored = 0;
        WindowRun(run, narrow, ignored);
        for (const auto &[name, sql] : {std::pair{"10,000 rows, narrow", narrow},
                                        std::pair{"10,000 rows, wide", wide}}) {
            const TTimings program = TimedRuns(runs, [&] { return WindowRun(run, sql, rows); });
            const TTimings raw = TimedRuns(runs, [&] { return EngineCursor(db, sql, rows); });
            table.Line(QLatin1String(name), program, raw, rows);
        }
        if (run.PeakBytes() > 0)
            out << "the query's process at its peak: " << run.PeakBytes() / (1024 * 1024)
                << " MB" << Qt::endl;
        if (messages.Count() > 0)
            out << "messages: " << messages.Last().text << Qt::endl;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
