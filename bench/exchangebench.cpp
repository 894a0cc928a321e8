// Times the data exchange on a generated practice (quil_genpractice): the patient table
// exported as delimited text and written as the contact CSV, each against reading the same
// rows raw; the exported file imported into an empty copy of the patient table against the
// engine's bulk copy of the same rows; and a month of reminders processed into e-mail
// messages against the raw selection and insert of the same rows. A measurement, not a
// test: it exits 1 only when it could not measure.

#include "practicebench.h"
#include "rawtables.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "exchange/conversionimport.h"
#include "exchange/delimitedexport.h"
#include "exchange/patientcsvexport.h"
#include "exchange/remindermail.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Reminders handled per transaction in RemindersRaw: 450 of them commit as 200, 200 and 50.
constexpr int Chunk = 200;

// Takes out every row, including mail that was there before the run, and leaves the table itself
// with its layout. It opens no transaction of its own.
void EmptyTable(TDatabase &db, const QString &name)
{
    db.Driver().Execute(QStringLiteral("DELETE FROM %1").arg(Quote(name)));
}

// The month of the first reminder on file.
std::pair<QDate, QDate> ReminderMonth(TRaw &raw)
{
    // Reads a single row in DATE order. The condition keeps reminders without a date from being
    // taken as the first one.
    const auto rows = raw.Read(PracticeTable::Recall, QStringLiteral("DATE"), {}, {}, 1,
                               QStringLiteral("%1 IS NOT NULL").arg(Quote(QStringLiteral("DATE"))));
    // With no dated reminder the current month is used, so both sides still run and simply find
    // little or nothing to do.
    const QDate first = rows.isEmpty()
                            ? QDate::currentDate()
                            : rows[0][raw.Field(PracticeTable::Recall, QStringLiteral("DATE"))].toDate();
    // Both ends of the month are included: a first reminder on 14 February 2024 gives 1 February,
    // and a month later less one day gives 29 February.
    const QDate start(first.year(), first.month(), 1);
    return {start, start.addMonths(1).addDays(-1)};
}

// The raw counterpart of TReminderMail::Process: the month's reminders are read in one go, each
// patient is looked up by code, and a mail row is inserted for those who can be mailed. Returns
// the number of rows inserted.
int RemindersRaw(TRaw &raw, const QDate &from, const QDate &to)
{
    // The same number is written out again in main, where the mail table is emptied; the two must
    // stay equal, or one side would start with the other's rows.
    constexpr int MailTable = 27;
    // The upper bound is the successor of the last day's key, not the key itself, so reminders
    // dated on the last day fall inside the range.
    const auto recalls =
        raw.Read(PracticeTable::Recall, QStringLiteral("DATE"),
                 raw.SearchKey(PracticeTable::Recall, QStringLiteral("DATE"), {from}, true),
                 KeySuccessor(raw.SearchKey(PracticeTable::Recall, QStringLiteral("DATE"), {to}, true)),
                 0);
    // Field positions are looked up once here, so the loop below does no search by name for the
    // fields it reads.
    const int patient = raw.Field(PracticeTable::Recall, QStringLiteral("PATIENT"));
    const int date = raw.Field(PracticeTable::Recall, QStringLiteral("DATE"));
    const int desc = raw.Field(PracticeTable::Recall, QStringLiteral("DESC"));
    const int sendEmail = raw.Field(PracticeTable::Patient, QStringLiteral("SEND_EMAIL"));
    const int email = raw.Field(PracticeTable::Patient, QStringLiteral("EMAIL"));
    const int first = raw.Field(PracticeTable::Patient, QStringLiteral("FIRSTNAME"));
    const int last = raw.Field(PracticeTable::Patient, QStringLiteral("LASTNAME"));
    const auto mail = raw.Info(MailTable);
    int made = 0;
    for (int start = 0; start < recalls.size(); start += Chunk) {
        TTransaction transaction(raw.Db());
        for (int n = start; n < qMin(int(recalls.size()), start + Chunk); ++n) {
            // The code is trimmed before the lookup, so padding stored with the reminder does not
            // spoil the match. One patient is enough.
            const auto patients = raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"),
                                            {recalls[n][patient].toString().trimmed()}, false, 1);
            // The empty result is tested first because the other two tests read patients[0]. An
            // address of blanks alone counts as no address.
            if (patients.isEmpty() || !patients[0][sendEmail].toBool() ||
                patients[0][email].toString().trimmed().isEmpty())
                continue;
            // One slot for each field of the mail table; the fields not set below stay invalid
            // variants.
            QVariantList row(mail->Fields.size());
            row[mail->FieldIndex(QStringLiteral("PATIENT"))] = recalls[n][patient];
            row[mail->FieldIndex(QStringLiteral("ADDRESS"))] = patients[0][email];
            row[mail->FieldIndex(QStringLiteral("DATE"))] = recalls[n][date];
            // The cut applies to the joined name, so a long last name costs the first name its
            // letters: "Featherstonehaugh, Margaret" is stored as "Featherstonehaugh, M".
            row[mail->FieldIndex(QStringLiteral("NAME"))] =
                (patients[0][last].toString() + QStringLiteral(", ") + patients[0][first].toString())
                    .left(20);
            // The text comes from TReminderMail itself, so the raw side also bears the cost of
            // composing it and the comparison stays on the database work.
            row[mail->FieldIndex(QStringLiteral("MESSAGE"))] = TReminderMail::Message(
                patients[0][first].toString(), TReminderMail::DefaultHeading,
                recalls[n][desc].toString(), TReminderMail::DefaultFooter, true);
            raw.Insert(MailTable, row);
            ++made;
        }
        // Without this a chunk's rows would not be committed. An exception inside the loop skips
        // it for the current chunk, while earlier chunks are already committed.
        transaction.Commit();
    }
    return made;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication is constructed, as that is when Qt chooses its platform
    // plugin. With it the bench runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the patient export, contact CSV, import and e-mail reminders against raw work."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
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
        TDatabase &db = *form->Database();
        TRaw raw(db);
        // The folder and the files exported into it are removed when this object goes out of
        // scope.
        QTemporaryDir folder;

        out << location.Engine << ": data exchange" << Qt::endl;
        TRunTable table(out, QStringLiteral("job"), QStringLiteral("rows"));

        auto start = BenchClock::now();
        // This one full read is the yardstick for both the delimited export and the contact CSV.
        const qint64 patients =
            raw.Read(PracticeTable::Patient, QStringLiteral("CODE"), {}, {}, 0).size();
        const double readRaw = MsSince(start);

        const QString exported = folder.filePath(QStringLiteral("PATIENTS.TXT"));
        start = BenchClock::now();
        // The file written here is also the input of the import below, so this job has to come
        // first.
        ExportDelimitedText(*form->Patient, exported);
        table.Line("export patients", MsSince(start), readRaw, patients);

        start = BenchClock::now();
        TPatientCsvExport csv;
        // The row count shown for this job is what Export returned, not the number of patients
        // read raw.
        const int written = csv.Export(folder.filePath(QStringLiteral("patients.csv")));
        table.Line("contact csv", MsSince(start), readRaw, written);

        // Both copies empty, with the patient table's layout and tags.
        const auto info = raw.Info(PracticeTable::Patient);
        const QString ours = PracticeName + QStringLiteral("benchimp");
        const QString rawCopy = PracticeName + QStringLiteral("benchraw");
        for (const QString &name : {ours, rawCopy}) {
            // Clears a copy left by a run that stopped before the deletion further down, so that
            // the table can be created anew.
            DeleteTableFiles(db, name);
            db.CreateTable(name, info->Fields, db.IndexDefs(info->Name));
        }
        TTable target(&db);
        target.SetTableName(ours);
        // The table's name is that of the copy while its tag is the patient table's.
        target.SetTag(PracticeTable::Patient);
        // The clock starts before the import object is built, so its construction is part of the
        // measured time.
        start = BenchClock::now();
        TConversionImport import(target, exported);
        const TImportResult imported = import.Run();
        const double importMs = MsSince(start);
        start = BenchClock::now();
        // Copies from the practice's own patient table, not from the exported file, so this side
        // parses no text.
        db.CopyTableContents(info->Name, rawCopy);
        table.Line("import patients", importMs, MsSince(start), imported.RowsWritten);
        // Reached only when nothing above threw; otherwise the copies stay until the next run
        // clears them.
        for (const QString &name : {ours, rawCopy})
            DeleteTableFiles(db, name);

        const auto [from, to] = ReminderMonth(raw);
        const QString mailTable = raw.Info(27)->Name;
        // Both sides write into the same mail table. It is emptied before each of them, so that
        // neither meets the other's rows, and once more at the end.
        EmptyTable(db, mailTable);
        TReminderMail reminders;
        start = BenchClock::now();
        const int made = reminders.Process(from, to, QString(), QString(), true, *form->Firm);
        const double processMs = MsSince(start);
        EmptyTable(db, mailTable);
        // Restarted after the emptying, so the deletion is not charged to the raw side.
        start = BenchClock::now();
        RemindersRaw(raw, from, to);
        // The row count is the one Process returned; the count from RemindersRaw is not used.
        table.Line("e-mail reminders", processMs, MsSince(start), made);
        EmptyTable(db, mailTable);
        if (messages.Count() > 0)
            out << "messages: " << messages.Last().text << Qt::endl;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
