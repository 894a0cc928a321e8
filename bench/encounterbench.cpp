// Times the encounter print over a week of visits on a generated practice (quil_genpractice):
// the dialog's range print of each patient seen that week, as the built-in form and through
// the shipped "ENCOUNTER" template, onto the report form's recording device; each against
// reading the same visits, their findings, the patients' medications and the visits' notes
// raw by their keys in the same run. A measurement, not a test: it exits 1 only when it
// could not measure.

#include "practicebench.h"
#include "rawtables.h"
#include "../tests/reports/recordingdevice.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/printvisitform.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "reports/reportform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>

namespace {

constexpr int FindingsPerVisit = 6;
constexpr int NotesPerVisit = 2;
constexpr int MedicationsPerPatient = 3;

// The recording device of the report form's tests: what the last report printed.
TRecordingDevice *LastDevice = nullptr;
QPointer<TReportForm> LastReport;
int PagesPrinted = 0;
// Statements are counted only while a print runs, not while its dialog is set up.
TStatementCounts *Counts = nullptr;
qint64 TextsPrinted = 0;

struct TWeek
{
    QDate From, To;
    // Patient code → the visit numbers of that week.
    QMap<QString, QList<qint64>> Visits;
    int VisitCount = 0;
};

// The last full week of visits in the practice.
TWeek FindWeek(TFileForm &form)
{
    TTable visits;
    CloneTableSettings(visits, *form.Visit);
    visits.SetIndexName(QStringLiteral("DATE"));
    visits.Open();
    visits.Last();
    TWeek week;
    if (!visits.HasRecord())
        return week;
    week.To = visits.FieldByName(QStringLiteral("DATE_IN")).AsDate();
    week.From = week.To.addDays(-6);
    visits.SetRange({week.From}, {week.To});
    for (visits.First(); !visits.Eof(); visits.Next()) {
        week.Visits[visits.FieldByName(QStringLiteral("PATIENT")).AsString()]
            << visits.FieldByName(QStringLiteral("VISIT")).AsInteger();
        ++week.VisitCount;
    }
    return week;
}

void Set(TTable &table, const char *field, const QVariant &value)
{
    if (table.FindField(QLatin1String(field)).IsValid())
        table.FieldByName(QLatin1String(field)).SetValue(value);
}

// The generated practice has no findings, medications or notes: the week's visits get some
// once, so that both sides have rows to read.
void AddClinicalRows(TFileForm &form, const TWeek &week)
{
    TTable system, meds, notes;
    CloneTableSettings(system, *form.System);
    CloneTableSettings(meds, *form.Medication);
    CloneTableSettings(notes, *form.NotesHistory);
    system.SetIndexName(QStringLiteral("VISIT"));
    system.Open();
    meds.Open();
    notes.Open();
    TTransaction transaction(*form.Database());
    for (auto it = week.Visits.cbegin(); it != week.Visits.cend(); ++it) {
        const QString &patient = it.key();
        bool any = false;
        for (qint64 visit : it.value()) {
            system.SetRange({visit, patient}, {visit, patient});
            system.First();
            if (!system.Eof()) {
                any = true;
                continue;
            }
            for (int n = 1; n <= FindingsPerVisit; ++n) {
                system.Append();
                Set(system, "VISIT", visit);
                Set(system, "PATIENT", patient);
                Set(system, "EXAM_TYPE", QStringLiteral("PHYSICAL"));
                Set(system, "CODE", QStringLiteral("S%1").arg(n, 2, 10, QLatin1Char('0')));
                Set(system, "NOTES", QStringLiteral("Within normal limits, finding %1.").arg(n));
                system.Post();
            }
            for (int n = 1; n <= NotesPerVisit; ++n) {
                notes.Append();
                Set(notes, "PATIENT", patient);
                Set(notes, "VISIT", visit);
                Set(notes, "DATE", week.To);
                Set(notes, "TIME", 900 + n);
                Set(notes, "NOTES", QStringLiteral("Follow-up note %1 of the visit.").arg(n));
                notes.Post();
            }
        }
        system.CancelRange();
        if (any)
            continue;
        for (int n = 1; n <= MedicationsPerPatient; ++n) {
            meds.Append();
            Set(meds, "PATIENT", patient);
            Set(meds, "CHRONIC", n == 1 ? QStringLiteral("Y") : QStringLiteral("N"));
            Set(meds, "DATE", week.From.addDays(-n));
            Set(meds, "MED_CODE", QStringLiteral("MED%1").arg(n));
            Set(meds, "DOSE", QStringLiteral("%1").arg(n * 5));
            meds.Post();
        }
    }
    transaction.Commit();
}

// One range print of every patient of the week; the milliseconds of the prints alone.
double PrintWeek(const TWeek &week, const QString &code)
{
    double ms = 0;
    for (auto it = week.Visits.cbegin(); it != week.Visits.cend(); ++it) {
        TPrintVisitForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TPrintVisitForm> owner(form);
        form->VisitNumber = it.value().constFirst();
        form->PatientCode = it.key();
        form->FormSetup();
        form->FormShow();
        if (form->CheckBoxDefault->isChecked() != code.isEmpty())
            form->CheckBoxDefault->click();
        form->MaskEditReport->setText(code);
        form->MaskEditDate1->setText(DateToShortText(week.From));
        form->MaskEditDate2->setText(DateToShortText(week.To));
        const auto start = BenchClock::now();
        if (Counts)
            Counts->SetPaused(false);
        form->BitBtnPrintClick(form->BitBtnPrint);
        if (Counts)
            Counts->SetPaused(true);
        ms += MsSince(start);
        if (LastReport && LastDevice) {
            PagesPrinted += LastDevice->DevicePages;
            TextsPrinted += LastDevice->Texts().size();
        }
        LastReport = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return ms;
}

// The same rows raw by their keys: each visit, its findings and notes, the patient and the
// patient's medications.
double ReadWeekRaw(TRaw &raw, const TWeek &week, qint64 &rows)
{
    const auto read = [&raw, &rows](int table, const QString &tag, const QVariantList &key,
                                    bool partial = false) {
        rows += raw.Equal(table, tag, key, partial).size();
    };
    const auto start = BenchClock::now();
    for (auto it = week.Visits.cbegin(); it != week.Visits.cend(); ++it) {
        const QString &patient = it.key();
        read(PracticeTable::Patient, QStringLiteral("CODE"), {patient});
        read(PracticeTable::Medication, QStringLiteral("PATIENT1"), {patient}, true);
        for (qint64 visit : it.value()) {
            read(PracticeTable::Visit, QStringLiteral("VISIT"), {visit, patient});
            read(PracticeTable::System, QStringLiteral("VISIT"), {visit, patient}, true);
            read(PracticeTable::NotesHistory, QStringLiteral("VISIT"), {patient, visit});
        }
    }
    return MsSince(start);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the encounter print of a week of visits against reading its rows raw."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption repeats(QStringLiteral("repeats"),
                                     QStringLiteral("Runs of each side (median reported)."),
                                     QStringLiteral("n"), QStringLiteral("5"));
    parser.addOption(repeats);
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
    const int runs = qMax(1, parser.value(repeats).toInt());
    try {
        TBenchHost host;
        auto form = StartPractice(location, host);
        form->LoadDefaultReports();
        CurrentEmployee = QStringLiteral("BENCH");
        const TWeek week = FindWeek(*form);
        if (week.VisitCount == 0) {
            out << "The practice has no visits." << Qt::endl;
            return 1;
        }
        AddClinicalRows(*form, week);
        TPrintVisitForm::PrepareReport = [](TReportForm &report) {
            auto device = std::make_unique<TRecordingDevice>();
            LastDevice = device.get();
            LastReport = &report;
            report.Controller = std::move(device);
            report.NoPrinterDialog = true;
        };
        // Anything that asks (a printer choice, a message) is answered at once.
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        TRaw raw(*form->Database());

        out << QStringLiteral("%1: week %2 to %3, %4 visits of %5 patients")
                   .arg(location.Engine, week.From.toString(Qt::ISODate),
                        week.To.toString(Qt::ISODate))
                   .arg(week.VisitCount)
                   .arg(week.Visits.size())
            << Qt::endl;
        TRunTable table(out, QStringLiteral("path"), QStringLiteral("rows"));
        for (const auto &[name, code] : {std::pair{QStringLiteral("built-in form"), QString()},
                                         {QStringLiteral("ENCOUNTER template"),
                                          QStringLiteral("ENCOUNTER")}}) {
            qint64 rows = 0;
            const int messagesBefore = messages.Count();
            PagesPrinted = 0;
            TextsPrinted = 0;
            const TTimings rawMs = TimedRuns(runs, [&] { return ReadWeekRaw(raw, week, rows); });
            const QString &printed = code; // a lambda may not name a structured binding (clang 14)
            const TTimings printMs = TimedRuns(runs, [&] { return PrintWeek(week, printed); });
            table.Line(name, printMs, rawMs, rows);
            out << QStringLiteral("%1: %2 pages, %3 texts, %4 messages a run")
                       .arg(name)
                       .arg(PagesPrinted / runs)
                       .arg(TextsPrinted / runs)
                       .arg((messages.Count() - messagesBefore) / runs)
                << Qt::endl;
            // With --counts, one more run of the prints alone, its statements counted.
            TStatementCounts counts(parser, *form->Database());
            if (!counts.On())
                continue;
            counts.SetPaused(true);
            Counts = &counts;
            PrintWeek(week, code);
            Counts = nullptr;
            const qint64 total = counts.Report(name);
            out << QStringLiteral("%1: %2 statements a print")
                       .arg(name)
                       .arg(double(total) / double(week.Visits.size()), 0, 'f', 1)
                << Qt::endl;
        }
        TPrintVisitForm::PrepareReport = nullptr;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
