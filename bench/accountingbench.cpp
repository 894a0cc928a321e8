// Times a year's IIF posting run of a generated practice's unposted lines (quil_genpractice),
// and a year's production summary and cost of goods sold written to a text file, against the
// raw work measured in the same run: for the posting, the same lines read with their codes by
// one query and marked with plain updates in chunks of the same size; for the reports, one
// plain query reading the same lines and codes.
// A measurement, not a test: it exits 1 only when it could not measure. The posting marks
// the lines it sends: run it on a copy of a generated practice.

#include "practicebench.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/engine/query.h"
#include "data/engine/sqldriver.h"
#include "data/fileform.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "reports/reportform.h"
#include "statements/journalreports.h"
#include "statements/journalselection.h"
#include "statements/productionsummary.h"
#include "statements/quickbooksposting.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int ChunkSize = 250;

QDate LastLineDate(TFileForm &form)
{
    TQuery query(form.Database());
    query.SetSQL(QStringLiteral("select max(DATE) as LAST from ") + form.Tran->SqlName());
    query.Open();
    return query.FieldByName(QStringLiteral("LAST")).AsDate();
}

// The lines of the dates with their codes, every row read once; when mark is set, the
// unposted ones marked and unmarked again by plain updates, a chunk per transaction.
double RawWork(TFileForm &form, const QDate &from, const QDate &to, bool mark, qint64 &rows)
{
    const auto start = BenchClock::now();
    TQuery query(form.Database());
    // Lines are marked by their record number: ITEM numbers a line within its bill only.
    const QString recno = TSqlDriver::QuoteIdentifier(RecnoColumn);
    query.SetSQL(QStringLiteral("select tran.") + recno
                 + QStringLiteral(" as RECNO, tran.EXTENDED, tran.UNITS, tran.POSTED, "
                                  "code.CODE_TYPE as KIND, code.GL, code.STD_COST from ")
                 + form.Tran->SqlName() + QStringLiteral(" tran, ") + form.Code->SqlName()
                 + QStringLiteral(" code where code.CODE = tran.CODE and tran.DATE >= ? and "
                                  "tran.DATE <= ? order by tran.DATE, tran.CLIENT"));
    query.SetParams({from, to});
    query.Open();
    QList<qint64> items;
    TMoney sum;
    rows = 0;
    for (query.First(); !query.Eof(); query.Next()) {
        sum += query.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        query.FieldByName(QStringLiteral("KIND")).AsString();
        if (!query.FieldByName(QStringLiteral("POSTED")).AsBoolean())
            items << query.FieldByName(QStringLiteral("RECNO")).AsInteger();
        ++rows;
    }
    if (mark) {
        // Plain statements through the driver, as raw as the reads: a query object would
        // bring the table's keys up to date after each one.
        const TFieldDef posted = form.Tran->FieldByName(QStringLiteral("POSTED")).Def();
        const TFieldDef number{RecnoColumn, TFieldKind::Integer};
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                .arg(TSqlDriver::QuoteIdentifier(form.Tran->SqlName()),
                                     TSqlDriver::QuoteIdentifier(QStringLiteral("POSTED")), recno);
        for (bool value : {true, false})
            for (qsizetype at = 0; at < items.size(); at += ChunkSize) {
                TTransaction transaction(*form.Database());
                for (qsizetype n = at; n < qMin(items.size(), at + ChunkSize); ++n)
                    form.Database()->Driver().Execute(sql, {{value, posted}, {items.at(n), number}});
                transaction.Commit();
            }
    }
    return MsSince(start);
}

TReportForm *TextReport(const QString &fileName)
{
    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    report->InitReport();
    report->TextFileMode = true;
    report->ReplaceTextFile = true;
    report->TextFileName = fileName;
    report->Preview = true;
    report->NoPrinterDialog = true;
    if (!report->StartReport())
        throw EDatabaseError(QStringLiteral("the report did not start"));
    return report;
}

double Production(TFileForm &form, int year, const QString &fileName)
{
    const auto start = BenchClock::now();
    TReportForm *report = TextReport(fileName);
    TProductionSummary summary;
    summary.Gather(*form.Tran, *form.Code, {year, 1, true, {}}, QDate(year, 12, 31));
    summary.Print(*report, QStringLiteral("Bench"));
    report->EndReport();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return MsSince(start);
}

double CostOfGoods(const QDate &from, const QDate &to, const QString &fileName)
{
    const auto start = BenchClock::now();
    TJournalOptions options;
    options.Tag = jkCostOfGoods;
    options.ServiceFrom = from;
    options.ServiceTo = to;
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
    reports.Finish(reports.PrintCostOfGoodsSold());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return MsSince(start);
}

double Posting(TFileForm &form, const QDate &from, const QDate &to, const QString &fileName)
{
    const auto start = BenchClock::now();
    TIifPostingRun run(*form.Tran, *form.Code,
                       {QStringLiteral("AR"), QStringLiteral("Income"), QStringLiteral("Bank"),
                        QStringLiteral("Inventory"), QStringLiteral("COGS")},
                       false);
    run.From = from;
    run.To = to;
    run.ChunkSize = ChunkSize;
    const QString error = run.Run(fileName);
    if (!error.isEmpty())
        throw EDatabaseError(error);
    return MsSince(start);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times a year's IIF posting, production summary and cost of goods sold against the "
        "same lines read raw."));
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
        const QDate from = last.addYears(-1).addDays(1);
        out << location.Engine << ": accounting runs over a year" << Qt::endl;
        TRunTable table(out, QStringLiteral("run"), QStringLiteral("lines"));
        qint64 rows = 0;
        double raw = RawWork(*form, from, last, true, rows);
        counts.Report(QStringLiteral("raw"));
        double program = Posting(*form, from, last, folder.filePath("post.iif"));
        counts.Report(QStringLiteral("IIF posting"));
        table.Line("IIF posting", program, raw, rows);
        raw = RawWork(*form, QDate(last.year(), 1, 1), last, false, rows);
        counts.Report(QStringLiteral("raw"));
        program = Production(*form, last.year(), folder.filePath("p.txt"));
        counts.Report(QStringLiteral("production summary"));
        table.Line("production summary", program, raw, rows);
        raw = RawWork(*form, from, last, false, rows);
        counts.Report(QStringLiteral("raw"));
        program = CostOfGoods(from, last, folder.filePath("c.txt"));
        counts.Report(QStringLiteral("cost of goods sold"));
        table.Line("cost of goods sold", program, raw, rows);
        if (messages.Count() > 0)
            out << "messages: " << messages.Last().text << Qt::endl;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
