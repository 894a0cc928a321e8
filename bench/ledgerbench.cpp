// Times the batch runs over the ledger on a generated practice (quil_genpractice): the
// balance rebuild (after the stored totals of bills and patients were spoiled), finance
// charges over every patient, and contract payments after giving patients a contract. Each
// against the raw work of the same run measured in the same run: every line read once and
// each row the run wrote written once through the engine, in transactions of the same size.
// While the runs go on, a second process posts appointments (a table no run holds) and says
// how many it posted and how many were refused; none should be. The rebuild's peak memory
// over what the process held as it began is printed beside its raw side's: one that grows
// with the practice holds its rows.
// A measurement, not a test: it exits 1 only when it could not measure.

#include "practicebench.h"
#include "rawtables.h"
#include "stepmemory.h"

#include "billing/balancerebuild.h"
#include "billing/contractpayments.h"
#include "billing/financecharges.h"
#include "billing/ledgerrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <iostream>

namespace {

void Execute(TDatabase &db, int table, const QString &assignments, const QString &where = {},
             const TSqlParams &params = {})
{
    TRaw raw(db);
    const auto info = raw.Info(table);
    db.Driver().Execute(QStringLiteral("UPDATE %1 SET %2%3")
                            .arg(Quote(info->Name), assignments,
                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                        params);
}

// Every line read once, then rows rows of the bill and patient tables written once each
// (their own values again), TBalanceRebuild::Chunk to a transaction.
double RawWork(TRaw &raw, qint64 rows)
{
    const auto start = BenchClock::now();
    const QList<QVariantList> lines =
        raw.Read(PracticeTable::Tran, QStringLiteral("INVOICE"), {}, {}, 0);
    Q_UNUSED(lines);
    QList<QPair<int, qint64>> targets;
    for (int table : {PracticeTable::Invoice, PracticeTable::Patient}) {
        QList<qint64> recnos;
        raw.Read(table,
                 table == PracticeTable::Invoice ? QStringLiteral("INVOICE") : QStringLiteral("CODE"),
                 {}, {}, int(rows), {}, &recnos);
        for (qint64 recno : recnos)
            targets.append({table, recno});
    }
    targets = targets.mid(0, int(rows));
    for (int n = 0; n < targets.size(); n += TBalanceRebuild::Chunk) {
        TTransaction transaction(raw.Db());
        for (int i = n; i < std::min<int>(n + TBalanceRebuild::Chunk, int(targets.size())); ++i)
            raw.Update(targets[i].first, targets[i].second, [](QVariantList &) {});
        transaction.Commit();
    }
    return MsSince(start);
}

void AddCode(TFileForm &form, const QString &code)
{
    TTable codes(form.Database());
    CloneTableSettings(codes, *form.Code);
    codes.SetIndexName(QStringLiteral("CODE"));
    codes.Open();
    if (codes.FindKey({code}))
        return;
    codes.Append();
    codes.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    codes.FieldByName(QStringLiteral("CODE_TYPE")).SetAsString(QStringLiteral("CH"));
    codes.FieldByName(QStringLiteral("DESC")).SetAsString(code);
    codes.Post();
}

// The second workstation: says READY after its first appointment, then posts one every few
// milliseconds until the file stop exists, and prints "posted N refused M" and the first
// refusal.
int PostAppointments(const TPracticeLocation &location, const QString &stop)
{
    // A connection of its own on the appointments alone: a workstation holding the other
    // tables open would keep the runs from their exclusive opens.
    TDatabase db(location.Params);
    TTable appts(&db);
    appts.SetTableName(TFileForm::PracticeTableName(PracticeTable::Appt));
    appts.Open();
    const QDate day = Today().addYears(5);
    int posted = 0;
    int refused = 0;
    QString first;
    while (!QFile::exists(stop)) {
        try {
            appts.Append();
            appts.FieldByName(QStringLiteral("DATE")).SetAsDate(day);
            appts.FieldByName(QStringLiteral("TIME")).SetAsInteger(800 + posted % 900);
            appts.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("BENCH2"));
            appts.FieldByName(QStringLiteral("DESC")).SetAsString(QStringLiteral("Posted during a run"));
            appts.Post();
            if (++posted == 1)
                std::cout << "READY" << std::endl;
        } catch (const EDatabaseError &error) {
            if (appts.State() != TDataSetState::Browse)
                appts.Cancel();
            if (++refused == 1)
                first = error.Message();
        }
        QThread::msleep(5);
    }
    std::cout << "posted " << posted << " refused " << refused << ' '
              << first.simplified().toStdString() << std::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the balance rebuild, finance charges and contract payments against the same "
        "work raw."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption contracts(QStringLiteral("contracts"),
                                       QStringLiteral("Patients given a contract (5000)."),
                                       QStringLiteral("n"), QStringLiteral("5000"));
    QCommandLineOption poster(QStringLiteral("post-appointments"),
                              QStringLiteral("Run as the appointment-posting workstation."),
                              QStringLiteral("stop-file"));
    poster.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(contracts);
    parser.addOption(poster);
    parser.process(app);

    QTextStream out(stdout);
    TPracticeLocation location;
    QString why;
    if (!locationOptions.Read(parser, location, why)) {
        out << why << Qt::endl;
        return 1;
    }
    if (parser.isSet(poster)) {
        try {
            return PostAppointments(location, parser.value(poster));
        } catch (const EDatabaseError &error) {
            std::cerr << error.Message().toStdString() << std::endl;
            return 1;
        }
    }
    // The posting workstation's output is its tally alone: the run reads it.
    out << RunHeading(location) << Qt::endl;
    try {
        TBenchHost host;
        auto form = StartPractice(location, host);
        InstallLedgerRules();
        CurrentEmployee = QStringLiteral("BENCH");
        TMessageRecorder messages;
        TDatabase &db = *form->Database();
        TRaw raw(db);

        out << location.Engine << ": ledger runs" << Qt::endl;
        TRunTable table(out, QStringLiteral("run"), QStringLiteral("rows"));

        QTemporaryDir stopDir;
        const QString stop = stopDir.filePath(QStringLiteral("stop"));
        QProcess workstation;
        workstation.setProcessChannelMode(QProcess::SeparateChannels);
        workstation.start(QCoreApplication::applicationFilePath(),
                          locationOptions.Arguments(parser)
                              << QStringLiteral("--post-appointments") << stop);
        // Told to stop (also when a run fails first), and waited for.
        const auto stopWorkstation = [&workstation, &stop] {
            QFile marker(stop);
            const bool told = marker.open(QIODevice::WriteOnly);
            return told && workstation.waitForFinished(120000) && workstation.exitCode() == 0;
        };
        const auto stopOnFailure = qScopeGuard([&] {
            if (workstation.state() != QProcess::NotRunning)
                stopWorkstation();
        });
        if (!workstation.waitForReadyRead(120000)
            || !workstation.readLine().startsWith("READY")) {
            out << "the appointment-posting workstation did not start: "
                << workstation.readAllStandardError() << Qt::endl;
            return 1;
        }

        // Spoiled totals give the rebuild its work.
        Execute(db, PracticeTable::Invoice, Quote(QStringLiteral("CHARGES")) + QStringLiteral(" = 0"));
        Execute(db, PracticeTable::Patient, Quote(QStringLiteral("CHARGES")) + QStringLiteral(" = 0"));
        {
            TBalanceRebuild rebuild(*form, nullptr);
            QString refusal;
            if (!rebuild.OpenExclusive(refusal)) {
                out << refusal << Qt::endl;
                return 1;
            }
            const TStepMemory memory;
            auto start = BenchClock::now();
            rebuild.Rebuild();
            const double program = MsSince(start);
            out << "peak memory, balance rebuild: " << memory.Text() << Qt::endl;
            rebuild.Restore();
            const TStepMemory rawMemory;
            const double rawTime = RawWork(raw, rebuild.Written());
            table.Line("balance rebuild", program, rawTime, rebuild.Written());
            out << "peak memory, balance rebuild raw: " << rawMemory.Text() << Qt::endl;
            const TTotalsCheck check = CheckTotals(db);
            out << "totals after the rebuild: " << check.Text() << Qt::endl;
        }

        const QDate today = Today();
        AddCode(*form, QStringLiteral("BENCHFC"));
        {
            TFinanceCharges run(*form);
            TFinanceChargeInput input;
            input.Code = QStringLiteral("BENCHFC");
            input.Effective = today;
            input.ChargesThrough = today.addDays(-30);
            input.RatePercent = *TDecimal::Parse(QStringLiteral("1.5"), 4);
            input.MinimumBalance = TMoney::FromCents(1);
            const auto start = BenchClock::now();
            run.Run(input);
            const double program = MsSince(start);
            // A line, a bill, a patient and a family head per patient charged.
            table.Line("finance charges", program, RawWork(raw, qint64(run.Charged()) * 4),
                 run.Charged());
        }

        AddCode(*form, QStringLiteral("BENCHCP"));
        {
            const qint64 given = parser.value(contracts).toLongLong();
            TSqlParams params;
            params.append({given, RecnoDef});
            Execute(db, PracticeTable::Patient,
                    QStringLiteral("%1 = 1000, %2 = 0, %3 = 1000, %4 = 100, %5 = NULL")
                        .arg(Quote(QStringLiteral("CONT_AMT")), Quote(QStringLiteral("CONT_BILL")),
                             Quote(QStringLiteral("CONT_BAL")), Quote(QStringLiteral("CONT_PMT")),
                             Quote(QStringLiteral("CONT_LDATE"))),
                    Quote(RecnoColumn) + QStringLiteral(" <= ?"), params);
            TContractPayments run(*form);
            TContractInput input;
            input.Code = QStringLiteral("BENCHCP");
            input.Effective = today;
            input.LastChargeBefore = today.addDays(-1);
            const auto start = BenchClock::now();
            run.Run(input);
            const double program = MsSince(start);
            // A bill, a line, a patient and a family head per patient billed.
            table.Line("contract payments", program, RawWork(raw, qint64(run.Billed()) * 4),
                 run.Billed());
        }
        if (!stopWorkstation()) {
            out << "the appointment-posting workstation failed: "
                << workstation.readAllStandardError() << Qt::endl;
            return 1;
        }
        // "posted N refused M [first refusal]"
        const QString posting = QString::fromUtf8(workstation.readAllStandardOutput()).simplified();
        out << "appointments posted by a second workstation during the runs: " << posting
            << Qt::endl;
        if (messages.Count() > 0)
            out << "messages: " << messages.Last().text << Qt::endl;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
