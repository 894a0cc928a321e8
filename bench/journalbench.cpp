// Times the transaction journal over the last month of a generated practice's lines and the
// practice analysis over its last year (quil_genpractice), each written to a text file,
// against the raw work measured in the same run: the same lines joined to their patients,
// bills and billing codes by one plain query, every row read once. Each side's peak memory
// over what the process held as it began is printed beside the times: run on practices of two
// sizes, a run whose memory grows with the practice holds its rows.
// A measurement, not a test: it exits 1 only when it could not measure.

#include "practicebench.h"
#include "stepmemory.h"

#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/engine/query.h"
#include "data/fileform.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "reports/reportform.h"
#include "statements/journalreports.h"
#include "statements/journalselection.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QDate LastLineDate(TFileForm &form)
{
    TQuery query(form.Database());
    query.SetSQL(QStringLiteral("select max(DATE) as LAST from ") + form.Tran->SqlName());
    query.Open();
    return query.FieldByName(QStringLiteral("LAST")).AsDate();
}

// The lines of the dates with their patient, bill and code, each row read once.
double RawWork(TFileForm &form, const QDate &from, const QDate &to, qint64 &rows)
{
    const auto start = BenchClock::now();
    TQuery query(form.Database());
    query.SetSQL(QStringLiteral("select tran.*, pat.LASTNAME, pat.TYPE1, inv.DIAG1, "
                                "code.CODE_TYPE as KIND, code.GL from ")
                 + form.Tran->SqlName() + QStringLiteral(" tran, ")
                 + form.Patient->SqlName() + QStringLiteral(" pat, ")
                 + form.Invoice->SqlName() + QStringLiteral(" inv, ")
                 + form.Code->SqlName()
                 + QStringLiteral(" code where pat.CODE = tran.PATIENT and inv.INVOICE = "
                                  "tran.INVOICE and code.CODE = tran.CODE and tran.DATE >= ? and "
                                  "tran.DATE <= ? order by tran.DATE, tran.NAME"));
    query.SetParams({from, to});
    query.Open();
    TMoney sum;
    rows = 0;
    for (query.First(); !query.Eof(); query.Next()) {
        sum += query.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        query.FieldByName(QStringLiteral("LASTNAME")).AsString();
        query.FieldByName(QStringLiteral("KIND")).AsString();
        ++rows;
    }
    return MsSince(start);
}

double RunToTextFile(const TJournalOptions &options, const QString &fileName)
{
    const auto start = BenchClock::now();
    TJournalSelection selection(options);
    selection.Open();
    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    report->TextFileMode = true;
    report->ReplaceTextFile = true;
    report->TextFileName = fileName;
    TJournalReports reports(selection, *report);
    if (!reports.Start(true, true))
        throw EDatabaseError(QStringLiteral("the report did not start"));
    const bool cancelled =
        options.Tag == jkJournal ? reports.PrintJournal() : reports.PrintCodeSummary();
    reports.Finish(cancelled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return MsSince(start);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times a month's transaction journal and a year's practice analysis against the same "
        "lines read raw."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    TStatementCounts::AddTo(parser);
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
        TStatementCounts counts(parser, *form->Database());
        QTemporaryDir folder;
        const QDate last = LastLineDate(*form);
        if (!last.isValid()) {
            out << "the practice has no lines" << Qt::endl;
            return 1;
        }
        out << location.Engine << ": journal reports to a text file" << Qt::endl;
        TRunTable table(out, QStringLiteral("run"), QStringLiteral("lines"));
        QStringList peaks;
        const struct
        {
            const char *Name;
            int Tag;
            QDate From;
        } runs[] = {{"journal, a month", jkJournal, last.addMonths(-1).addDays(1)},
                    {"analysis, a year", jkPracticeAnalysis, last.addYears(-1).addDays(1)}};
        for (const auto &run : runs) {
            TJournalOptions options;
            options.Tag = run.Tag;
            options.ServiceFrom = run.From;
            options.ServiceTo = last;
            const TStepMemory programMemory;
            const double program =
                RunToTextFile(options, folder.filePath(QString::number(run.Tag) + ".txt"));
            const QString programPeak = programMemory.Text();
            counts.Report(QLatin1String(run.Name));
            qint64 rows = 0;
            const TStepMemory rawMemory;
            const double raw = RawWork(*form, run.From, last, rows);
            const QString rawPeak = rawMemory.Text();
            counts.Report(QStringLiteral("raw"));
            table.Line(QLatin1String(run.Name), program, raw, rows);
            peaks << QStringLiteral("%1 | %2 | %3").arg(QLatin1String(run.Name), -20)
                         .arg(programPeak, 20).arg(rawPeak, 20);
        }
        out << "peak memory, the run's own above its start: run | program | raw" << Qt::endl;
        for (const QString &line : std::as_const(peaks))
            out << "peak memory, " << line << Qt::endl;
        if (messages.Count() > 0)
            out << "messages: " << messages.Last().text << Qt::endl;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
