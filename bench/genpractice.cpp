// Makes a practice of the size a busy practice reaches, for the benchmarks of the windows and
// rules that users wait on: the practice is made afresh in the place given and filled by the
// generator, and its stored totals are checked against its lines.

#include "practicebench.h"
#include "practicegenerator.h"

#include "data/engine/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

// A new practice needs an empty place: the data folder without a database, or a schema
// made afresh (the generator owns the schema it is given).
bool PrepareLocation(const TPracticeLocation &location, bool replace, QString &why)
{
    // On PostgreSQL the practice is a schema of its own, so only that schema is looked up and
    // dropped. The data folder's files are left as they are on this path.
    if (location.Params.Kind == TConnectionParams::Engine::Postgres) {
        TConnectionParams params = location.Params;
        // The schema is blanked in a copy of the settings, as the named one may not exist yet or
        // is about to be dropped. The caller's location keeps its name for StartPractice.
        params.Schema.clear();
        TDatabase db(params);
        const QString schema = TSqlDriver::QuoteIdentifier(location.Params.Schema);
        // The name is bound here as a plain value, while the DROP below needs the quoted
        // identifier, because SQL takes no parameter in place of a schema name.
        const qint64 exists = db.Driver().QueryInt(
            QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE "
                           "schema_name = ?"),
            {{location.Params.Schema, {QStringLiteral("S"), TFieldKind::Char, 63}}});
        if (exists > 0 && !replace) {
            why = QStringLiteral("schema %1 exists; give --replace to make it again")
                      .arg(location.Params.Schema);
            return false;
        }
        // CASCADE takes every table and index in the schema with it. IF EXISTS lets a first run,
        // with nothing to drop, go through the same statement.
        db.Driver().Execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        return true;
    }
    QDir folder(location.DataFolder);
    // A folder that does not exist yet also answers no here and counts as an empty place;
    // StartPractice makes it later.
    if (folder.exists(QStringLiteral("quillomar.db"))) {
        if (!replace) {
            why = QStringLiteral("%1 holds a practice; give --replace to make it again")
                      .arg(location.DataFolder);
            return false;
        }
        // The trailing star also catches the files SQLite keeps beside a database, such as its
        // -wal, -shm and -journal. One left behind would be taken as belonging to the new
        // database.
        for (const QString &name :
             folder.entryList({QStringLiteral("quillomar.db*")}, QDir::Files))
            folder.remove(name);
        // Locks kept for the old practice mean nothing to the new one, so the folder goes with
        // everything in it.
        QDir(folder.filePath(QStringLiteral("locks"))).removeRecursively();
    }
    return true;
}

} // namespace

// Exits 0 when the practice was made and its totals agree, 2 when the arguments or the place were
// refused, and 1 on a database error or totals that disagree.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Generates a practice of the given scale (1.0: 20 providers, 100,000 patients in "
        "45,000 families, 1,000,000 ledger lines in 250,000 bills over ten years, 250,000 "
        "appointments, 150,000 visits, 100,000 reminders) and checks its totals."));
    parser.addHelpOption();
    const TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption scaleOption(QStringLiteral("scale"),
                                         QStringLiteral("Size against the large practice."),
                                         QStringLiteral("factor"), QStringLiteral("1.0"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the random choices."),
                                        QStringLiteral("n"), QStringLiteral("20240611"));
    const QCommandLineOption batchOption(QStringLiteral("batch"),
                                         QStringLiteral("Rows per transaction (default 2000)."),
                                         QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption replaceOption(
        QStringLiteral("replace"), QStringLiteral("Replace a practice already in the place."));
    parser.addOptions({scaleOption, seedOption, batchOption, replaceOption});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool scaleOk = false;
    bool seedOk = false;
    bool batchOk = false;
    const double scale = parser.value(scaleOption).toDouble(&scaleOk);
    const quint64 seed = parser.value(seedOption).toULongLong(&seedOk);
    const int batch = parser.value(batchOption).toInt(&batchOk);
    // A value that does not parse leaves its flag false and is refused like one out of range. A
    // scale of 10 is still taken, and a batch of 0 is not.
    if (!scaleOk || scale <= 0 || scale > 10 || !seedOk || !batchOk || batch < 1) {
        err << "--scale takes a number above 0 (at most 10), --seed and --batch whole numbers\n";
        return 2;
    }
    TPracticeLocation location;
    QString why;
    if (!locationOptions.Read(parser, location, why)) {
        err << why << "\n";
        return 2;
    }
    out << RunHeading(location) << Qt::endl;

    try {
        // This stands inside the try because on PostgreSQL it opens a connection of its own and
        // may throw. It must come before StartPractice, which opens the practice in the place
        // being emptied.
        if (!PrepareLocation(location, parser.isSet(replaceOption), why)) {
            err << why << "\n";
            return 2;
        }
        out << QStringLiteral("== genpractice, %1, scale %2, seed %3 ==\n")
                   .arg(location.Engine)
                   .arg(scale)
                   .arg(seed);
        out.flush();
        // The form is given the host's address, so the host is declared first and is destroyed
        // after it.
        TBenchHost host;
        std::unique_ptr<TFileForm> files = StartPractice(location, host);
        GeneratePractice(*files, seed, scale, batch, out);
        // Only the check is timed by this clock; the generator has finished by now.
        const auto start = BenchClock::now();
        const TTotalsCheck check = CheckTotals(*files->Database());
        out << QStringLiteral("check (%1 ms): %2\n").arg(MsSince(start), 0, 'f', 0).arg(check.Text());
        out.flush();
        if (!check.Passed()) {
            err << "the stored totals do not agree with the lines\n";
            return 1;
        }
    } catch (const EDatabaseError &error) {
        err << location.Engine << ": " << error.Message() << "\n";
        return 1;
    }
    return 0;
}
