// Times the SQL window's run of a query typed by staff (TReadOnlyQueryRun: on SQLite in a
// process of its own that hands its rows over, on PostgreSQL in a read-only transaction as
// the reading role with each row's size bounded) against the engine's own cursor reading the
// same rows on a connection of the program in the same run: a narrow and a wide result of a
// table of its own (10,000 rows by default), the two sides taken in turns, and a window's
// first query (its process started and the data opened, or its connection and role made
// ready; on SQLite also with the process started as the window opens) against the same
// cursor.
// A measurement, not a test: it exits 1 only when it could not measure.

#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/querycursor.h"
#include "data/engine/table.h"
#include "reports/sqlqueryrun.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double Worst(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The program's side and the raw side taken in turns, so that a machine whose load changes
// during the run weighs on both alike.
std::pair<QList<double>, QList<double>> TimedInTurns(int runs, const std::function<double()> &program,
                                                     const std::function<double()> &raw)
{
    QList<double> programTimes;
    QList<double> rawTimes;
    for (int i = 0; i < qMax(runs, 1); ++i) {
        programTimes << program();
        rawTimes << raw();
    }
    return {programTimes, rawTimes};
}

// The heading and rows every benchmark prints (bench/README.md).
QString Heading(const QString &engine)
{
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    QString load = QStringLiteral("unknown");
    if (loadFile.open(QIODevice::ReadOnly))
        load = QString::fromLatin1(loadFile.readLine()).section(u' ', 0, 2);
    return QStringLiteral("%1 on %2 (%3 cores), engine %4, load %5")
        .arg(QDateTime::currentDateTime().toString(Qt::ISODate), QSysInfo::machineHostName())
        .arg(QThread::idealThreadCount())
        .arg(engine == u"pg" ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"), load);
}

QString Line(const QString &name, const QList<double> &program, const QList<double> &raw,
             qint64 rows)
{
    const double median = Median(program);
    const double rawMedian = Median(raw);
    return QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7")
        .arg(name, -24)
        .arg(median, 14, 'f', 1)
        .arg(Worst(program), 8, 'f', 1)
        .arg(rawMedian, 10, 'f', 1)
        .arg(Worst(raw), 8, 'f', 1)
        .arg(rawMedian > 0 ? median / rawMedian : 0, 5, 'f', 2)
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
    const auto start = Clock::now();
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
    const auto start = Clock::now();
    TQueryCursor cursor;
    run.Run(sql, cursor);
    rows = cursor.RowCount();
    const double ms = MsSince(start);
    run.End(cursor);
    return ms;
}

void Measure(const TConnectionParams &params, const QString &engine, int rows, int runs,
             QTextStream &out)
{
    TDatabase db(params);
    MakeRows(db, rows);
    const QString narrow =
        QStringLiteral("SELECT CODE, DATE, AMOUNT, ITEM FROM sqlbench ORDER BY ITEM");
    const QString wide = QStringLiteral("SELECT * FROM sqlbench ORDER BY ITEM");
    out << Heading(engine) << Qt::endl;
    out << engine << ": the SQL window's run against the engine's cursor" << Qt::endl;
    out << QStringLiteral("%1 | program median | worst | raw median | worst | ratio | rows")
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
        const double program = WindowRun(first, narrow, count);
        const double raw = EngineCursor(db, narrow, count);
        out << Line(name, {program}, {raw}, count) << Qt::endl;
    };
    firstQuery(QStringLiteral("first query of a window"), false);
    if (params.Kind == TConnectionParams::Engine::Sqlite)
        firstQuery(QStringLiteral("first query, opened ahead"), true);
    TReadOnlyQueryRun run(params);
    WindowRun(run, narrow, count);
    for (const auto &[name, sql] : {std::pair{"narrow result", narrow},
                                    std::pair{"wide result", wide}}) {
        const auto [program, raw] = TimedInTurns(runs, [&] { return WindowRun(run, sql, count); },
                                                 [&] { return EngineCursor(db, sql, count); });
        out << Line(QLatin1String(name), program, raw, count) << Qt::endl;
    }
    if (params.Kind == TConnectionParams::Engine::Sqlite) {
        // The same run inside this process, as it was before it had a process of its own:
        // what the process and the handing over of the rows cost.
        TReadOnlyQueryRun here(params, TReadOnlyQueryRun::InThisProcess);
        WindowRun(here, narrow, count);
        for (const auto &[name, sql] : {std::pair{"narrow, in this process", narrow},
                                        std::pair{"wide, in this process", wide}}) {
            const auto [program, raw] = TimedInTurns(
                runs, [&] { return WindowRun(here, sql, count); },
                [&] { return EngineCursor(db, sql, count); });
            out << Line(QLatin1String(name), program, raw, count) << Qt::endl;
        }
    }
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
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."),
                                          QStringLiteral("engine"), QStringLiteral("sqlite"));
    const QCommandLineOption dataRootOption(
        QStringLiteral("data-root"),
        QStringLiteral("SQLite data folder, new or empty (default: a fresh temporary folder)."),
        QStringLiteral("dir"));
    const QCommandLineOption pgOption(
        QStringLiteral("pg"),
        QStringLiteral("libpq connection string (default: environment QUIL_TEST_PG)."),
        QStringLiteral("conninfo"));
    const QCommandLineOption rowsOption(QStringLiteral("rows"),
                                        QStringLiteral("Rows of the table (default 10000)."),
                                        QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption repeatsOption(QStringLiteral("repeats"),
                                           QStringLiteral("Times each query runs (default 5)."),
                                           QStringLiteral("n"), QStringLiteral("5"));
    parser.addOptions({engineOption, dataRootOption, pgOption, rowsOption, repeatsOption});
    parser.process(app);

    QTextStream out(stdout);
    const QString engine = parser.value(engineOption);
    TConnectionParams params;
    params.Holder = QStringLiteral("sqlquerybench");
    std::optional<QTemporaryDir> temporary;
    if (engine == u"pg") {
        params.Kind = TConnectionParams::Engine::Postgres;
        params.ConnInfo = parser.isSet(pgOption) ? parser.value(pgOption)
                                                 : qEnvironmentVariable("QUIL_TEST_PG");
        if (params.ConnInfo.isEmpty()) {
            out << "pg: no server (give --pg or set QUIL_TEST_PG)" << Qt::endl;
            return 1;
        }
        params.Schema =
            QStringLiteral("qsb_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    } else if (engine == u"sqlite") {
        params.Kind = TConnectionParams::Engine::Sqlite;
        if (parser.isSet(dataRootOption)) {
            params.DataRoot = parser.value(dataRootOption);
        } else {
            temporary.emplace();
            params.DataRoot = temporary->path();
        }
    } else {
        out << "unknown engine " << engine << " (sqlite or pg)" << Qt::endl;
        return 1;
    }
    int failed = 0;
    try {
        Measure(params, engine, qMax(parser.value(rowsOption).toInt(), 1),
                parser.value(repeatsOption).toInt(), out);
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        failed = 1;
    }
    // A server may be shared: what the run made goes with it. The reading role stays, as it
    // does for a practice.
    if (params.Kind == TConnectionParams::Engine::Postgres) {
        try {
            TDatabase db(params);
            db.Driver().Execute(QStringLiteral("DROP SCHEMA %1 CASCADE")
                                    .arg(TSqlDriver::QuoteIdentifier(params.Schema)));
        } catch (const EDatabaseError &error) {
            out << error.Message() << Qt::endl;
        }
    }
    return failed;
}
