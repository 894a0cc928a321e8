/*
 * Gives the benchmark programs their common ground: where a practice lies, how it is started
 * without a user, whether its totals hold, and how timings are printed. A location is read from
 * the command line into connection settings and the global ProgramFolder, and StartPractice builds
 * the data module from both, so the options must be read first. Scratch places are made
 * separately, with a schema or folder of their own. Timings pass through medians and worst values
 * into table lines with the program and raw sides next to each other. Statement counting hooks
 * into the database driver and is off unless asked for on the command line.
 */
#include "practicebench.h"

#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/globals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>

namespace {

// PostgreSQL on the server the option names, or the environment's QUIL_TEST_PG; false with
// why set when neither does.
bool OnServer(const QCommandLineParser &parser, const QCommandLineOption &pg,
              TConnectionParams &params, QString &why)
{
    params.Kind = TConnectionParams::Engine::Postgres;
    // The option wins over the environment even when it is given empty, and an empty string is
    // then refused below.
    params.ConnInfo = parser.isSet(pg) ? parser.value(pg) : qEnvironmentVariable("QUIL_TEST_PG");
    if (params.ConnInfo.isEmpty()) {
        why = QStringLiteral("pg: no server (give --pg or set QUIL_TEST_PG)");
        return false;
    }
    return true;
}

} // namespace

// The data root has no default, so Read can ask for it by name; the other options fall back to the
// values given here, except the server, which falls back to the environment.
TLocationOptions::TLocationOptions()
    : m_engine(QStringLiteral("engine"), QStringLiteral("sqlite (default) or pg."),
               QStringLiteral("engine"), QStringLiteral("sqlite")),
      m_dataRoot(QStringLiteral("data-root"),
                 QStringLiteral("The practice's data folder (SQLite: the database lives there)."),
                 QStringLiteral("dir")),
      m_pg(QStringLiteral("pg"),
           QStringLiteral("libpq connection string (default: environment QUIL_TEST_PG)."),
           QStringLiteral("conninfo")),
      m_schema(QStringLiteral("schema"),
               QStringLiteral("PostgreSQL schema of the practice (default quil_practice)."),
               QStringLiteral("name"), QStringLiteral("quil_practice")),
      m_defaults(QStringLiteral("defaults"),
                 QStringLiteral("Folder of the program's shipped default data."),
                 QStringLiteral("dir"), QStringLiteral(QUIL_DEFAULTS_DIR))
{
}

void TLocationOptions::AddTo(QCommandLineParser &parser) const
{
    parser.addOptions({m_engine, m_dataRoot, m_pg, m_schema, m_defaults});
}

// On false, why is set and location may be partly filled, so it must not be used. ProgramFolder is
// changed only when everything else was accepted.
bool TLocationOptions::Read(const QCommandLineParser &parser, TPracticeLocation &location,
                            QString &why) const
{
    location.Engine = parser.value(m_engine);
    // The folder is needed for PostgreSQL too, since StartPractice makes it and points DataRoot at
    // it whichever engine holds the tables.
    if (!parser.isSet(m_dataRoot)) {
        why = QStringLiteral("--data-root is needed (the data folder of the practice)");
        return false;
    }
    location.DataFolder = QDir(parser.value(m_dataRoot)).absolutePath();
    location.Params = {};
    location.Params.Holder = QStringLiteral("bench");
    if (location.Engine == u"pg") {
        if (!OnServer(parser, m_pg, location.Params, why))
            return false;
        location.Params.Schema = parser.value(m_schema);
    } else if (location.Engine == u"sqlite") {
        location.Params.Kind = TConnectionParams::Engine::Sqlite;
        location.Params.DataRoot = location.DataFolder;
    } else {
        why = QStringLiteral("unknown engine %1 (sqlite or pg)").arg(location.Engine);
        return false;
    }
    // The closing slash is part of the value, as it is for DataRoot in StartPractice.
    ProgramFolder = QDir(parser.value(m_defaults)).absolutePath() + u'/';
    return true;
}

// Gives back the location options as arguments for a second process on the same practice. Options
// not given are left out, and the other process fills in the same defaults: "--engine pg" alone
// yields just those two arguments.
QStringList TLocationOptions::Arguments(const QCommandLineParser &parser) const
{
    QStringList arguments;
    for (const QCommandLineOption *option : {&m_engine, &m_dataRoot, &m_pg, &m_schema, &m_defaults})
        if (parser.isSet(*option))
            arguments << QStringLiteral("--") + option->names().constFirst() << parser.value(*option);
    return arguments;
}

// The engine has no default here because it may be repeated; Engines supplies sqlite when none is
// named.
TScratchOptions::TScratchOptions()
    : m_engine(QStringLiteral("engine"), QStringLiteral("sqlite or pg; may be given twice."),
               QStringLiteral("engine")),
      m_dataRoot(QStringLiteral("data-root"),
                 QStringLiteral("SQLite data folder (default: a fresh temporary folder)."),
                 QStringLiteral("dir")),
      m_pg(QStringLiteral("pg"),
           QStringLiteral("libpq connection string (default: environment QUIL_TEST_PG)."),
           QStringLiteral("conninfo"))
{
}

void TScratchOptions::AddTo(QCommandLineParser &parser) const
{
    parser.addOptions({m_engine, m_dataRoot, m_pg});
}

// Keeps the engines in the order given, repeats included. One unknown name refuses the whole list,
// so a run does not start on the first engine and fail on the second.
bool TScratchOptions::Engines(const QCommandLineParser &parser, QStringList &engines,
                              QString &why) const
{
    engines = parser.values(m_engine);
    if (engines.isEmpty())
        engines << QStringLiteral("sqlite");
    for (const QString &engine : std::as_const(engines)) {
        if (engine != u"sqlite" && engine != u"pg") {
            why = QStringLiteral("unknown engine %1 (sqlite or pg)").arg(engine);
            return false;
        }
    }
    return true;
}

// Takes any engine other than pg as SQLite, so names should have passed through Engines first. For
// PostgreSQL it only chooses a schema name and creates nothing.
bool TScratchOptions::Make(const QCommandLineParser &parser, const QString &engine,
                           const QString &holder, const QString &schemaPrefix,
                           TScratchPlace &place, QString &why) const
{
    place.Params = {};
    place.Params.Holder = holder;
    // A place used a second time lets go of its earlier temporary folder before it gets new
    // settings.
    place.Temporary.reset();
    if (engine == u"pg") {
        if (!OnServer(parser, m_pg, place.Params, why))
            return false;
        // The random 64-bit number, written in hexadecimal, keeps runs on one server out of each
        // other's schemas. With the prefix "bench", the number 255 would give bench_ff.
        place.Params.Schema = QStringLiteral("%1_%2").arg(
            schemaPrefix, QString::number(QRandomGenerator::global()->generate64(), 16));
    } else {
        place.Params.Kind = TConnectionParams::Engine::Sqlite;
        if (parser.isSet(m_dataRoot)) {
            place.Params.DataRoot = parser.value(m_dataRoot);
        } else {
            // The place owns this folder, so it must outlive any database opened on it.
            place.Temporary.emplace();
            place.Params.DataRoot = place.Temporary->path();
        }
    }
    return true;
}

// Nobody is there to answer, so the text goes to standard error and the most agreeable button
// offered is pressed: OK first, then Yes, otherwise Cancel. A question with Yes and No is thus
// answered Yes.
int TBenchHost::ShowMessage(const QString &text, THostMessageKind, THostButtons buttons)
{
    QTextStream(stderr) << "  practice start-up: " << text << Qt::endl;
    if (buttons.testFlag(THostButton::OK))
        return HostResultOk;
    if (buttons.testFlag(THostButton::Yes))
        return HostResultYes;
    return HostResultCancel;
}

// Sets the program's globals and starts the data module on the location. The host must outlive the
// returned form, which is built with a pointer to it.
std::unique_ptr<TFileForm> StartPractice(const TPracticeLocation &location, TBenchHost &host)
{
    // ProgramFolder was set by TLocationOptions::Read and is carried over the reset, which would
    // otherwise be free to replace it. DataRoot and the date format are set after the reset for
    // the same reason.
    const QString programFolder = ProgramFolder;
    ResetProgramValues();
    ProgramFolder = programFolder;
    QDir().mkpath(location.DataFolder);
    DataRoot = location.DataFolder + u'/';
    ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    auto form = std::make_unique<TFileForm>(&host);
    form->SetConnectionParams(location.Params);
    form->FileFormCreate();
    // A failed start shows as a flag or an absent database; throwing turns it into the error the
    // benchmarks already catch.
    if (form->Aborted || !form->Database())
        throw EDatabaseError(QStringLiteral("The practice's data module did not start"));
    return form;
}

QString PracticeSql(int n)
{
    return TSqlDriver::QuoteIdentifier(TDatabase::SqlTableName(TFileForm::PracticeTableName(n)));
}

// Lists the record number first, then the fields, then the columns stored for the index tags, all
// quoted and joined by commas. Values matched to this list must keep that order.
QString StoredColumns(TDatabase &db, const QString &table)
{
    const auto info = db.TableInfo(table);
    QStringList names{TSqlDriver::QuoteIdentifier(RecnoColumn)};
    for (const TFieldDef &def : info->Fields)
        names << TSqlDriver::QuoteIdentifier(def.Name);
    for (const TTagInfo &tag : info->Tags)
        names << TSqlDriver::QuoteIdentifier(tag.Column);
    return names.join(u',');
}

// Has the engine build the indexes first, then asks for each tag's index by name. IF NOT EXISTS
// makes the second step pass over those already there, so it only fills gaps.
void BuildTagIndexes(TDatabase &db, const QString &table)
{
    const QString name = TDatabase::SqlTableName(table);
    db.BuildTagIndexesAside(name);
    QStringList missing;
    // Each index is named table$tag and has the record number as its second column, so rows with
    // equal tag values come in record order.
    for (const TTagInfo &tag : db.TableInfo(name)->Tags)
        missing << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, %4)")
                       .arg(TSqlDriver::QuoteIdentifier(name + u'$' + tag.Def.Name),
                            TSqlDriver::QuoteIdentifier(name),
                            TSqlDriver::QuoteIdentifier(tag.Column),
                            TSqlDriver::QuoteIdentifier(RecnoColumn));
    TTransaction transaction(db);
    db.Driver().BuildIndexes(missing);
    transaction.Commit();
}

QString TTotalsCheck::Text() const
{
    return QStringLiteral("%1 lines; %2 patients, %3 with a balance other than their lines; "
                          "%4 bills, %5 with a balance other than their lines; %6 family "
                          "heads off their family's lines; %7 bill numbers used twice")
        .arg(Lines)
        .arg(Patients)
        .arg(PatientMismatches)
        .arg(Bills)
        .arg(BillMismatches)
        .arg(HeadMismatches)
        .arg(DuplicateBillNumbers);
}

TTotalsCheck CheckTotals(TDatabase &db)
{
    // Amounts of one scale compare exactly in SQL on both engines (whole cents on SQLite,
    // numeric on PostgreSQL), so the sums are compared where they are made.
    TSqlDriver &driver = db.Driver();
    const QString patients = PracticeSql(PracticeTable::Patient);
    const QString bills = PracticeSql(PracticeTable::Invoice);
    const QString lines = PracticeSql(PracticeTable::Tran);
    const QString contacts = PracticeSql(PracticeTable::Contact);
    TTotalsCheck check;
    check.Lines = driver.QueryInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(lines));
    check.Patients = driver.QueryInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(patients));
    check.Bills = driver.QueryInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(bills));
    // The left join keeps patients without lines, whose balance must then be zero. The balance
    // must equal both the lines' sum and charges plus payments, with payments held as negatives:
    // lines of 100 and -40 need a balance of 60, charges of 100 and payments of -40. A patient
    // failing both tests counts once.
    check.PatientMismatches = driver.QueryInt(
        QStringLiteral("SELECT COUNT(*) FROM %1 p LEFT JOIN (SELECT \"PATIENT\" AS H, "
                       "SUM(\"EXTENDED\") AS S FROM %2 GROUP BY \"PATIENT\") l ON l.H = "
                       "p.\"CODE\" WHERE COALESCE(p.\"BALANCE\", 0) <> COALESCE(l.S, 0) OR "
                       "COALESCE(p.\"BALANCE\", 0) <> COALESCE(p.\"CHARGES\", 0) + "
                       "COALESCE(p.\"PAYMENTS\", 0)")
            .arg(patients, lines));
    // Lines flagged as tax are left out because the bill's own TAX is added instead; counting both
    // would double it. A line of 100, a tax line of 8 and a TAX of 8 need a balance of 108.
    // COALESCE keeps lines whose flag is null, which a bare comparison would drop.
    check.BillMismatches = driver.QueryInt(
        QStringLiteral("SELECT COUNT(*) FROM %1 b LEFT JOIN (SELECT \"INVOICE\" AS H, "
                       "SUM(\"EXTENDED\") AS S FROM %2 WHERE COALESCE(\"TAXFLAG\", '') <> 'Y' "
                       "GROUP BY \"INVOICE\") l ON l.H = b.\"INVOICE\" WHERE "
                       "COALESCE(b.\"BALANCE\", 0) <> COALESCE(b.\"TAX\", 0) + COALESCE(l.S, 0)")
            .arg(bills, lines));
    // A line belongs to its CLIENT when the type is P or G, and to its own patient otherwise. G is
    // looked up among the contacts, so two queries are added together. Patients who head no lines
    // must have a family balance of zero: if A's line of 50 names B as a P client, B needs 50 and
    // A needs 0.
    check.HeadMismatches =
        driver.QueryInt(
            QStringLiteral(
                "SELECT COUNT(*) FROM %1 p LEFT JOIN (SELECT CASE WHEN \"CLIENTTYPE\" = 'P' "
                "THEN \"CLIENT\" ELSE \"PATIENT\" END AS H, SUM(\"EXTENDED\") AS S FROM %2 "
                "WHERE COALESCE(\"CLIENTTYPE\", '') <> 'G' GROUP BY CASE WHEN \"CLIENTTYPE\" "
                "= 'P' THEN \"CLIENT\" ELSE \"PATIENT\" END) f ON f.H = p.\"CODE\" WHERE "
                "COALESCE(p.\"FAMILY_BAL\", 0) <> COALESCE(f.S, 0)")
                .arg(patients, lines))
        + driver.QueryInt(
            QStringLiteral("SELECT COUNT(*) FROM %1 c LEFT JOIN (SELECT \"CLIENT\" AS H, "
                           "SUM(\"EXTENDED\") AS S FROM %2 WHERE \"CLIENTTYPE\" = 'G' GROUP BY "
                           "\"CLIENT\") f ON f.H = c.\"CODE\" WHERE COALESCE(c.\"FAMILY_BAL\", "
                           "0) <> COALESCE(f.S, 0)")
                .arg(contacts, lines));
    // Counts the numbers, not the bills: one number on three bills adds 1.
    check.DuplicateBillNumbers = driver.QueryInt(
        QStringLiteral("SELECT COUNT(*) FROM (SELECT \"INVOICE\" FROM %1 GROUP BY \"INVOICE\" "
                       "HAVING COUNT(*) > 1) d")
            .arg(bills));
    return check;
}

// Runs at least once, even when asked for zero or fewer, so the median has a value to work on.
// Each timing is what the function returns, so it can leave its own preparation out.
TTimings TimedRuns(int runs, const std::function<double()> &timed)
{
    TTimings timings;
    for (int run = 0; run < qMax(1, runs); ++run)
        timings.append(timed());
    return timings;
}

double MedianOfRuns(int runs, const std::function<double()> &timed)
{
    return Median(TimedRuns(runs, timed));
}

QString RunHeading(const TPracticeLocation &location)
{
    // The load average says how far the absolute times stand from a quiet machine's.
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    QString load = QStringLiteral("unknown");
    // The first three fields are the averages over 1, 5 and 15 minutes: "0.52 0.58 0.59 1/467
    // 1234" becomes "0.52 0.58 0.59". Where the file cannot be opened, as on systems without
    // /proc, the load stays unknown.
    if (loadFile.open(QIODevice::ReadOnly))
        load = QString::fromLatin1(loadFile.readLine()).section(u' ', 0, 2);
    return QStringLiteral("%1 on %2 (%3 cores), engine %4, load %5")
        .arg(QDateTime::currentDateTime().toString(Qt::ISODate), QSysInfo::machineHostName())
        .arg(QThread::idealThreadCount())
        .arg(location.Engine == u"pg" ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
             load);
}

// Keeps a reference to the stream, which must outlive the table. Each line is flushed as written,
// so results show while later runs are still going.
TRunTable::TRunTable(QTextStream &out, const QString &first, const QString &counted)
    : m_out(out)
{
    m_out << QStringLiteral("%1 | program median | worst | raw median | worst | ratio | %2")
                 .arg(first, -20)
                 .arg(counted)
          << Qt::endl;
}

void TRunTable::Line(const QString &name, double program, double raw, qint64 rows)
{
    // With one timing a side, the median and the worst are the same figure.
    Line(name, TTimings{program}, TTimings{raw}, rows);
}

void TRunTable::Line(const QString &name, const TTimings &program, const TTimings &raw,
                     qint64 rows)
{
    m_out << RunLine(name, program, raw, rows) << Qt::endl;
}

// The ratio is the program's median over the raw one: 300 ms against 100 ms prints 3.0. A raw
// median of zero prints 0.0 instead of dividing by it.
QString RunLine(const QString &name, const TTimings &program, const TTimings &raw, qint64 rows)
{
    const double median = Median(program);
    const double rawMedian = Median(raw);
    return QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7")
        .arg(name, -20)
        .arg(median, 14, 'f', 1)
        .arg(Worst(program), 8, 'f', 1)
        .arg(rawMedian, 10, 'f', 1)
        .arg(Worst(raw), 8, 'f', 1)
        .arg(rawMedian > 0 ? median / rawMedian : 0, 5, 'f', 1)
        .arg(rows);
}

namespace {
// AddTo and the constructor share this one option, so the parser must have been through AddTo and
// processed before the counts are made.
const QCommandLineOption CountsOption(QStringLiteral("counts"),
                                      QStringLiteral("Also write each run's statements, counted "
                                                     "by their text, to standard error."));
} // namespace

void TStatementCounts::AddTo(QCommandLineParser &parser)
{
    parser.addOption(CountsOption);
}

TStatementCounts::TStatementCounts(const QCommandLineParser &parser, TDatabase &db)
    : m_db(db), m_on(parser.isSet(CountsOption))
{
    if (!m_on)
        return;
    m_rowsAt = m_db.Driver().RowsRead();
    // Counts by the statement's text and ignores its parameters, so one query run for 500 patients
    // is one text counted 500 times. The trace holds this object's address, so the object must
    // stay where it is while the trace is set.
    m_db.Driver().SetStatementTrace(
        [this](const QString &sql, const TSqlParams &) {
            if (!m_paused)
                ++m_counts[sql];
        });
}

// Takes the trace off so the driver does not call into a destroyed object. The database must
// therefore still be alive here.
TStatementCounts::~TStatementCounts()
{
    if (m_on)
        m_db.Driver().SetStatementTrace({});
}

// Writes what ran since the last report, or since construction, and returns the number of
// statements. It returns 0 when counting is off.
qint64 TStatementCounts::Report(const QString &run)
{
    if (!m_on)
        return 0;
    QList<std::pair<qint64, QString>> sorted;
    qint64 total = 0;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        sorted.append({it.value(), it.key()});
        total += it.value();
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QTextStream err(stderr);
    err << "== " << run << ": " << total << " statements, " << sorted.size() << " texts, "
        << m_db.Driver().RowsRead() - m_rowsAt << " rows read" << Qt::endl;
    // Shows the 25 most frequent texts, cut to 300 characters; the totals above still cover them
    // all.
    for (qsizetype i = 0; i < qMin<qsizetype>(sorted.size(), 25); ++i)
        err << QString::number(sorted[i].first).rightJustified(9) << "  "
            << sorted[i].second.left(300) << Qt::endl;
    // Starts the next run from nothing. The driver's row count keeps growing, so its present value
    // becomes the new base: from 1000 to 1500 reports 500, and the next report counts from 1500.
    m_counts.clear();
    m_rowsAt = m_db.Driver().RowsRead();
    return total;
}
