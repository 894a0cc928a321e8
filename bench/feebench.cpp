// Times the whole-schedule jobs on a generated practice (quil_genpractice): a fee schedule
// created over every billing code, an adjustment of it calculated and saved, and its
// deletion with every patient moved to the standard schedule; each against the same writes
// done raw through the engine in the same run (rows inserted, fees updated, patients
// updated and rows deleted by record number, in transactions of the same size). A
// measurement, not a test: it exits 1 only when it could not measure.

#include "practicebench.h"
#include "rawtables.h"

#include "billing/feeschedulejobs.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QTextStream>

namespace {

// Rows per transaction on the raw side.
constexpr int Chunk = 500;

// Every patient onto the schedule, outside the timing.
void MovePatients(TDatabase &db, const QString &schedule)
{
    // The UPDATE has no condition, so the schedule each patient had before is overwritten and not
    // kept anywhere.
    TRaw raw(db);
    const auto info = raw.Info(PracticeTable::Patient);
    db.Driver().Execute(QStringLiteral("UPDATE %1 SET %2 = ?")
                            .arg(Quote(info->Name), Quote(QStringLiteral("FEE_CODE"))),
                        {{schedule, info->Fields[info->FieldIndex(QStringLiteral("FEE_CODE"))]}});
}

// Collects the record numbers of the rows whose field equals the value, or an empty list when
// there are none. The list is complete before it is returned, so callers can update or delete
// those rows without changing a selection still being read.
QList<qint64> RecordsOf(TRaw &raw, int table, const QString &field, const QString &value)
{
    const auto info = raw.Info(table);
    TStatementLease statement(raw.Db().Driver(),
                              QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                  .arg(Quote(RecnoColumn), Quote(info->Name), Quote(field)));
    statement->Bind({{value, info->Fields[info->FieldIndex(field)]}});
    statement->Exec();
    QList<qint64> recnos;
    while (statement->Next())
        recnos << statement->Int64(0);
    return recnos;
}

// Calls write with 0 to count - 1 in order, one transaction per Chunk: 1200 rows run as 0 to 499,
// 500 to 999 and 1000 to 1199. A count of zero opens no transaction. If write throws, the current
// chunk is not committed but the earlier ones remain.
void InChunks(TDatabase &db, int count, const std::function<void(int)> &write)
{
    for (int start = 0; start < count; start += Chunk) {
        TTransaction transaction(db);
        for (int n = start; n < qMin(count, start + Chunk); ++n)
            write(n);
        transaction.Commit();
    }
}

// The raw counterpart of CreateFeeSchedule: one fee row for each billing code, then the schedule's
// header row. Returns the elapsed milliseconds.
double CreateRaw(TRaw &raw, const QString &schedule)
{
    const auto fees = raw.Info(PracticeTable::FeeDetail);
    const auto codes = raw.Read(PracticeTable::Code, QStringLiteral("CODE"), {}, {}, 0);
    const auto codeInfo = raw.Info(PracticeTable::Code);
    // The billing codes are already in memory at this point, so the time returned covers building
    // and writing the rows.
    const auto start = BenchClock::now();
    InChunks(raw.Db(), int(codes.size()), [&](int n) {
        // Fields not named below stay invalid variants. DEDUCT is true only for codes whose
        // trimmed CODE_TYPE is "CH".
        QVariantList row(fees->Fields.size());
        const auto set = [&](const char *name, const QVariant &value) {
            row[fees->FieldIndex(QLatin1String(name))] = value;
        };
        const auto get = [&](const char *name) {
            return codes[n][codeInfo->FieldIndex(QLatin1String(name))];
        };
        set("FEE_CODE", schedule);
        set("BILL_CODE", get("CODE"));
        set("CPT_CODE", get("CPT_CODE"));
        set("MED_TOS", get("MED_TOS"));
        set("AMOUNT", get("FEE"));
        set("DEDUCT", get("CODE_TYPE").toString().trimmed() == u"CH");
        raw.Insert(PracticeTable::FeeDetail, row);
    });
    QVariantList header(raw.Info(PracticeTable::FeeSchedule)->Fields.size());
    // Relies on the schedule's code being the first field of the table; unlike the fee rows, it is
    // not looked up by name, so a change of layout would put the code in the wrong field.
    header[0] = schedule;
    {
        // The header is written after all fee rows are committed, in a transaction of its own.
        TTransaction transaction(raw.Db());
        raw.Insert(PracticeTable::FeeSchedule, header);
        transaction.Commit();
    }
    return MsSince(start);
}

// The raw counterpart of the adjust job: adds a flat 5.00 to each fee of the schedule. Finding the
// rows is part of the time.
double AdjustRaw(TRaw &raw, const QString &schedule)
{
    const auto start = BenchClock::now();
    const QList<qint64> recnos =
        RecordsOf(raw, PracticeTable::FeeDetail, QStringLiteral("FEE_CODE"), schedule);
    const int amount = raw.Field(PracticeTable::FeeDetail, QStringLiteral("AMOUNT"));
    InChunks(raw.Db(), int(recnos.size()), [&](int n) {
        raw.Update(PracticeTable::FeeDetail, recnos[n], [&](QVariantList &row) {
            // An amount that is not set starts from a default TDecimal. 500 with two decimals is
            // 5.00, so a fee of 42.50 becomes 47.50.
            const TDecimal fee = row[amount].isValid() ? row[amount].value<TDecimal>() : TDecimal();
            row[amount] = QVariant::fromValue((fee + TDecimal(500, 2)).Rescaled(2));
        });
    });
    return MsSince(start);
}

// The raw counterpart of DeleteFeeSchedule. Contacts and patients are moved to schedule "0" first,
// then the fee rows go and the header last, so a stop halfway does not leave a patient on a
// schedule whose fees are already gone. The searches for the rows are timed too.
double DeleteRaw(TRaw &raw, const QString &schedule)
{
    const auto start = BenchClock::now();
    const int feeCode = raw.Field(PracticeTable::Patient, QStringLiteral("FEE_CODE"));
    // MovePatients changes patients alone, so the pass over contacts finds rows only where a
    // contact already held this schedule.
    for (int table : {PracticeTable::Contact, PracticeTable::Patient}) {
        const QList<qint64> recnos = RecordsOf(raw, table, QStringLiteral("FEE_CODE"), schedule);
        // FEE_CODE need not stand at the same position in both tables, so the index has to match
        // the table being updated.
        const int field = table == PracticeTable::Patient
                              ? feeCode
                              : raw.Field(table, QStringLiteral("FEE_CODE"));
        InChunks(raw.Db(), int(recnos.size()), [&](int n) {
            raw.Update(table, recnos[n], [&](QVariantList &row) { row[field] = QStringLiteral("0"); });
        });
    }
    const QList<qint64> rows =
        RecordsOf(raw, PracticeTable::FeeDetail, QStringLiteral("FEE_CODE"), schedule);
    InChunks(raw.Db(), int(rows.size()), [&](int n) { raw.Delete(PracticeTable::FeeDetail, rows[n]); });
    const QList<qint64> header =
        RecordsOf(raw, PracticeTable::FeeSchedule, QStringLiteral("FEE_CODE"), schedule);
    InChunks(raw.Db(), int(header.size()), [&](int n) { raw.Delete(PracticeTable::FeeSchedule, header[n]); });
    return MsSince(start);
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before the QApplication exists, because Qt picks its platform plugin while constructing
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times creating, adjusting and deleting a fee schedule against the same writes raw."));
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
        CurrentEmployee = QStringLiteral("BENCH");
        TMessageRecorder messages;
        // Each Report below is called after the job's time has been taken, so reporting does not
        // add to the milliseconds.
        TStatementCounts counts(parser, *form->Database());
        TRaw raw(*form->Database());
        TFeeScheduleJobs jobs(*form);
        const QString ours = QStringLiteral("BENCHFEE");
        const QString rawCode = QStringLiteral("BENCHRAW");
        // Schedules left by a run that stopped early are deleted before the timing. The two sides
        // use different codes, so both schedules can stand in the same tables without mixing.
        for (const QString &code : {ours, rawCode})
            if (jobs.ScheduleExists(code))
                jobs.DeleteFeeSchedule(code);

        out << location.Engine << ": fee schedule jobs" << Qt::endl;
        TRunTable table(out, QStringLiteral("job"), QStringLiteral("rows"));

        auto start = BenchClock::now();
        jobs.CreateFeeSchedule(ours, QStringLiteral("Benchmark"));
        const double created = MsSince(start);
        counts.Report(QStringLiteral("create"));
        const double createdRaw = CreateRaw(raw, rawCode);
        counts.Report(QStringLiteral("raw"));
        // Counts the rows the job really wrote; the adjust line shows the same number, as
        // adjusting adds no rows.
        const qint64 rows =
            RecordsOf(raw, PracticeTable::FeeDetail, QStringLiteral("FEE_CODE"), ours).size();
        table.Line("create", created, createdRaw, rows);

        double adjusted = 0;
        {
            // The clone below asks for the table exclusively, so the form's own table is closed
            // first and opened again once the clone is closed.
            form->FeeDetail->Close();
            TTable clone;
            CloneTableSettings(clone, *form->FeeDetail);
            clone.SetIndexName(QStringLiteral("FEE_CODE"));
            clone.SetExclusive(true);
            clone.Open();
            // Holds the clone to this one schedule: the first key part is fixed and the second
            // runs up to "zzz". The job is handed the clone with this range set, so the rows of
            // the raw schedule lie outside it.
            clone.SetRange({ours, QString()}, {ours, QStringLiteral("zzz")});
            // Started after the clone is open and its range set, so only the calculation and the
            // saving are measured.
            start = BenchClock::now();
            TFeeAdjustJob job(*form, clone);
            // The text "5" is the same flat amount that AdjustRaw adds, and the two have to be
            // changed together for the line to compare like with like.
            job.Calculate(TFeeAdjustment::FromTexts(QStringLiteral("5"), {}, 0, {}));
            job.Save();
            adjusted = MsSince(start);
            counts.Report(QStringLiteral("adjust (calc + save)"));
            clone.Close();
            form->FeeDetail->Open();
        }
        const double adjustedRaw = AdjustRaw(raw, rawCode);
        counts.Report(QStringLiteral("raw"));
        table.Line("adjust (calc + save)", adjusted, adjustedRaw, rows);

        // Gives the deletion the largest reassignment possible, with every patient on the schedule
        // to be deleted.
        MovePatients(*form->Database(), ours);
        start = BenchClock::now();
        jobs.DeleteFeeSchedule(ours, QStringLiteral("0"));
        const double deleted = MsSince(start);
        counts.Report(QStringLiteral("delete + reassign"));
        // The deletion above has moved the patients to "0", so they are put on the raw schedule
        // before the raw side is timed.
        MovePatients(*form->Database(), rawCode);
        // Has to be counted before DeleteRaw runs, since afterwards no patient holds this code any
        // more.
        const qint64 patients =
            RecordsOf(raw, PracticeTable::Patient, QStringLiteral("FEE_CODE"), rawCode).size();
        // DeleteRaw runs while the arguments are worked out and returns its own time. When it is
        // done the patients are on schedule "0", whatever they had before the bench.
        table.Line("delete + reassign", deleted, DeleteRaw(raw, rawCode), patients);
        if (messages.Count() > 0)
            out << "messages: " << messages.Last().text << Qt::endl;
    } catch (const EDatabaseError &error) {
        // A database error at any step ends the run here with exit code 1; the lines already
        // printed remain valid for the jobs that finished.
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
