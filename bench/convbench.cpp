// Times three table-wide runs of the data-file maintenance on a generated practice
// (quil_genpractice): converting an old dBase patient table of --rows rows into the
// practice's layout, against reading the same file alone and against the same writes with
// bare statements (the file read, its rows and keys copied into a table of the same layout,
// the same indexes built), and the same table in the FoxPro format against reading it
// alone; converting an old image archive of --images pictures into a table file beside it,
// against reading the same file alone; and rebuilding the practice's ledger
// lines, against the engine's plain copy of the same table into an empty one. Each ratio is
// measured within the same run. The old table is converted at each size --rows names, and the
// peak memory of each conversion and of the rebuild (and of their raw sides) over what the
// process held as it began is printed after the times. A measurement, not a test: it exits 1
// only when it could not measure.

#include "dbasewriter.h"
#include "practicebench.h"
#include "stepmemory.h"

#include "data/dbasetable.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/imagearchive.h"
#include "data/maintenancerun.h"
#include "data/oldformatconversion.h"
#include "data/schemawriter.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

using TColumns = QList<TDbaseWriter::TColumn>;

// dBase III with a .dbt memo, or Visual FoxPro with an .fpt one.
void WritePatients(const QString &fileName, int rows, TOldFormat format)
{
    const bool fox = format == TOldFormat::FoxPro;
    TDbaseWriter writer(fox ? 0x30 : 0x83, TColumns{{"CODE", 'C', 10},
                                       {"LASTNAME", 'C', 30},
                                       {"FIRSTNAME", 'C', 30},
                                       {"FULLNAME", 'C', 40},
                                       {"ADDRESS1", 'C', 40},
                                       {"CITY", 'C', 20},
                                       {"STATE", 'C', 4},
                                       {"ZIP", 'C', 10},
                                       {"BIRTHDATE", 'D', 8},
                                       {"BALANCE", 'N', 12, 2},
                                       {"INACTIVE", 'L', 1},
                                       {"NOTES", 'M', fox ? 4 : 10}});
    const QDate born(1950, 1, 1);
    for (int n = 0; n < rows; ++n) {
        const QString last = QStringLiteral("LAST%1").arg(n % 997);
        const QString first = QStringLiteral("FIRST%1").arg(n % 313);
        writer.Add({QStringLiteral("%1").arg(n + 1, 6, 10, QChar(u'0')), last, first,
                    last + QStringLiteral(", ") + first,
                    QStringLiteral("%1 Main Street").arg(n % 5000), QStringLiteral("Springfield"),
                    QStringLiteral("IL"), QStringLiteral("62704"), born.addDays(n % 20000),
                    (n % 1000) / 4.0, n % 50 == 0,
                    n % 10 == 0 ? QVariant(QStringLiteral("Seen for a check-up; no complaints."))
                                : QVariant()},
                   n % 100 == 99);
    }
    writer.Write(fileName);
}

// An old image table of the FoxPro format: JPEG pictures of a few kilobytes in its memo file.
void WriteImages(const QString &fileName, int rows)
{
    TDbaseWriter writer(0x30, TColumns{{"PATIENT", 'C', 10},
                                       {"CATEGORY", 'C', 10},
                                       {"DATE", 'D', 8},
                                       {"SEQUENCE", 'N', 11},
                                       {"PICTURE", 'G', 4},
                                       {"NOTES", 'M', 4}});
    QList<QByteArray> pictures;
    for (int shade = 0; shade < 8; ++shade) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(30 * shade, 90, 160));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        pictures << bytes;
    }
    const QDate taken(2001, 1, 1);
    for (int n = 0; n < rows; ++n)
        writer.Add({QStringLiteral("%1").arg(n / 4 + 1, 6, 10, QChar(u'0')),
                    QStringLiteral("XRAY"), taken.addDays(n % 3000), n % 4 + 1,
                    pictures.at(n % pictures.size()),
                    n % 3 == 0 ? QVariant(QStringLiteral("Left wrist, two views.")) : QVariant()});
    writer.Write(fileName);
}

// Every value of every record read once.
double ReadAlone(const QString &fileName, qint64 &records)
{
    const auto start = BenchClock::now();
    TDbaseTable table(fileName);
    records = 0;
    while (table.Next()) {
        for (int i = 0; i < table.Fields().size(); ++i)
            table.Value(i);
        ++records;
    }
    return MsSince(start);
}

// The conversion's writes with bare statements, past reading the file (the conversion moves
// the file away; its reading is the first raw side): the converted rows with their keys
// copied into a table of the same layout, and its tag indexes built as the conversion builds
// them. The converted table stands in for the rows as the file gave them.
double SameWrites(TDatabase &db, const QString &converted)
{
    const QString copy = QStringLiteral("benchsameconv");
    if (db.TableExists(copy))
        db.DeleteTable(copy);
    CreateTableIndexes(db, copy, PracticeTable::Patient, false, nullptr, TTagIndexes::AtRename);
    const QString columns = StoredColumns(db, copy);
    const auto start = BenchClock::now();
    {
        TTransaction transaction(db);
        db.Driver().Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                                .arg(TSqlDriver::QuoteIdentifier(copy), columns,
                                     TSqlDriver::QuoteIdentifier(converted)));
        transaction.Commit();
    }
    BuildTagIndexes(db, copy);
    const double ms = MsSince(start);
    db.DeleteTable(copy);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times converting an old dBase table and rebuilding the ledger lines against the same "
        "work raw."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption rowsOption(QStringLiteral("rows"),
                                        QStringLiteral("Rows of the old table, a conversion for each "
                                                       "size given (25000,100000)."),
                                        QStringLiteral("n[,n...]"),
                                        QStringLiteral("25000,100000"));
    parser.addOption(rowsOption);
    const QCommandLineOption imagesOption(QStringLiteral("images"),
                                          QStringLiteral("Pictures of the old image archive (2000)."),
                                          QStringLiteral("n"), QStringLiteral("2000"));
    parser.addOption(imagesOption);
    parser.process(app);

    QTextStream out(stdout);
    TPracticeLocation location;
    QString why;
    if (!locationOptions.Read(parser, location, why)) {
        out << why << Qt::endl;
        return 1;
    }
    out << RunHeading(location) << Qt::endl;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        out << "no temporary folder" << Qt::endl;
        return 1;
    }
    try {
        TBenchHost host;
        auto form = StartPractice(location, host);
        TDatabase &db = *form->Database();
        out << location.Engine << ": conversion and rebuild" << Qt::endl;
        TRunTable table(out, QStringLiteral("run"), QStringLiteral("rows"));

        // The old table converts under a practice name of its own beside the practice, in each
        // format and once for each size asked for: memory that grows with the size is held by
        // the rows.
        QStringList peaks;
        for (const QString &size : parser.value(rowsOption).split(u',', Qt::SkipEmptyParts)) {
            for (const TOldFormat format : {TOldFormat::DBase, TOldFormat::FoxPro}) {
                const bool dbase = format == TOldFormat::DBase;
                const QString practice = PracticeName;
                const QString dataRoot = DataRoot;
                PracticeName = QStringLiteral("oldbench");
                DataRoot = folder.path() + u'/';
                const QString fileName = DataRoot + QStringLiteral("oldbench04.dbf");
                WritePatients(fileName, size.trimmed().toInt(), format);
                qint64 records = 0;
                const TStepMemory readMemory;
                const double raw = ReadAlone(fileName, records);
                const QString readPeak = readMemory.Text();
                if (db.TableExists(QStringLiteral("oldbench04")))
                    db.DeleteTable(QStringLiteral("oldbench04"));
                QStringList carryOver;
                const TStepMemory programMemory;
                const auto start = BenchClock::now();
                const bool converted = ConvertTableToAdt(*form, *form->Patient, fileName, format,
                                                         nullptr, carryOver);
                const double program = MsSince(start);
                const QString programPeak = programMemory.Text();
                double rawSame = raw;
                QString samePeak;
                if (converted && dbase) {
                    const TStepMemory sameMemory;
                    rawSame += SameWrites(db, QStringLiteral("oldbench04"));
                    samePeak = sameMemory.Text();
                }
                db.DeleteTable(QStringLiteral("oldbench04"));
                QDir(ConvertedFolder()).removeRecursively();
                PracticeName = practice;
                DataRoot = dataRoot;
                if (!converted) {
                    out << "the old table could not be read" << Qt::endl;
                    return 1;
                }
                const QString run = dbase ? QStringLiteral("dbase conversion")
                                          : QStringLiteral("foxpro conversion");
                table.Line(run, program, raw, records);
                if (dbase)
                    table.Line(run + QStringLiteral(", raw same writes"), program, rawSame, records);
                QString peak = QStringLiteral("%1, %2 rows | %3 | %4")
                                   .arg(run)
                                   .arg(records, -12)
                                   .arg(programPeak, 20)
                                   .arg(readPeak, 20);
                if (dbase)
                    peak += QStringLiteral(" | %1").arg(samePeak, 20);
                peaks << peak;
            }
        }

        {
            const QString fileName = folder.filePath(QStringLiteral("img23.dbf"));
            WriteImages(fileName, parser.value(imagesOption).toInt());
            qint64 records = 0;
            const double raw = ReadAlone(fileName, records);
            const QString target = ConvertedArchiveName(fileName);
            const auto start = BenchClock::now();
            ConvertImageArchive(fileName, target, db.Params().Key);
            const double program = MsSince(start);
            QFile::remove(target);
            table.Line("image archive", program, raw, records);
        }

        {
            const QString tran = form->Tran->SqlName();
            const QString copy = QStringLiteral("benchplaincopy");
            if (db.TableExists(copy))
                db.DeleteTable(copy);
            CreateTableFile(db, copy, PracticeTable::Tran);
            const TStepMemory copyMemory;
            auto start = BenchClock::now();
            db.CopyTableContents(tran, copy);
            const double raw = MsSince(start);
            const QString copyPeak = copyMemory.Text();
            db.DeleteTable(copy);

            const TStepMemory rebuildMemory;
            TMaintenanceRun run(*form);
            TMaintenanceOptions options;
            options.Tags = {PracticeTable::Tran};
            options.ResetBalancesAfter = false;
            start = BenchClock::now();
            const bool done = run.Process(TMaintenanceMode::Rebuild, options);
            const double program = MsSince(start);
            const QString rebuildPeak = rebuildMemory.Text();
            if (!done) {
                out << "the rebuild stopped" << Qt::endl;
                return 1;
            }
            TTable lines(&db);
            lines.SetTableName(form->Tran->TableName());
            lines.Open();
            table.Line("tran rebuild", program, raw, lines.RecordCount());
            peaks << QStringLiteral("tran rebuild, %1 lines | %2 | %3")
                         .arg(lines.RecordCount(), -12)
                         .arg(rebuildPeak, 20)
                         .arg(copyPeak, 20);
            if (!run.DroppedRecords().isEmpty())
                out << "dropped: " << run.DroppedRecords().size() << Qt::endl;
        }
        out << "peak memory, the run's own above its start: run | program | raw (the conversion: "
               "reading alone, then same writes; the rebuild: plain copy)"
            << Qt::endl;
        for (const QString &line : std::as_const(peaks))
            out << "peak memory, " << line << Qt::endl;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
