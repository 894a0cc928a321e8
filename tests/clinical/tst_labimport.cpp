/*
 * Feeds HL7 result files to the lab import and checks what it leaves behind: Labs rows, rich text
 * reports, review tasks, messages and the places of the files. Some tests hand parsed results or
 * plain values straight to THL7Utility, others drop files into the incoming folder and run a
 * connection through TImportHL71 or THL7ImportRun. For locking and numbering, the program starts
 * itself again with --child as a second workstation on the same practice. That child reports READY
 * and waits for GO before it stores anything, so both sides write at about the same time.
 */
#include "labfixture.h"

#include "clinical/hl7importrun.h"
#include "clinical/hl7utility.h"
#include "clinical/importhl71.h"
#include "clinical/labtasklist.h"
#include "clinical/newconnectioncode.h"
#include "data/engine/errors.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/messagerecorder.h"
#include "testpaths.h"

#include <QThread>
#include <QtTest>

#include <iostream>
#include <limits>

namespace {

// Stands before the results in the NOTES of the review tasks. The tests check for it and then cut
// it off by its length to compare the lines alone.
const QString TaskHeader = QStringLiteral("Review Results. \nAn \"*\" indicates an abnormal result.\n\n");

// A file as the laboratories write it: each segment ended by CR.
QByteArray HL7File(const QStringList &segments)
{
    // join only puts CR between the segments, so the last one gets its own. Without it the import
    // takes the file for a cut one and holds it back.
    return (segments.join(u'\r') + u'\r').toUtf8();
}

// Ends with a bar, so a test continues directly with the message's date and time, then its type,
// number, processing mode and version.
const QString LabHeader = QStringLiteral("MSH|^~\\&|LABSYS|NORTHLAB|QUIL|PRACTICE|");

// A cholesterol of 250, its value the last of the file.
QByteArray LipidFile()
{
    // 250 is chosen because a file cut after two of its digits still reads as a believable 25. The
    // specimen number SPC7007 is what LipidReport searches for.
    return HL7File({LabHeader + "20250301083000||ORU^R01|RES0010|P|2.3",
                    "PID|1|PT3003|||TESTER^CARLA||19900112|F", "ORC|RE|SPC7007",
                    "OBR|1|SPC7007||LIPID^LIPID PANEL|||20250301080000|||||||||||||||"
                    "20250301090000|||F",
                    "OBX|1|NM|CHOL^CHOLESTEROL||250|mg/dL|<200|H|||F"});
}
// One result line as the report prints it: name, value, flag, units and reference range with tabs
// between. It holds the full 250, so a shortened value cannot match.
const QString CholesterolLine = QStringLiteral("CHOLESTEROL\t250\tH\tmg/dL\t<200");

// The report text of the lipid file's row; empty when none was filed.
QString LipidReport(const QList<QVariantMap> &rows)
{
    // Searches by specimen number and not by position, since the rows of other files may stand
    // before or after this one.
    for (const QVariantMap &row : rows)
        if (row.value("SPECID").toString().trimmed() == u"SPC7007")
            return TLabPractice::Notes(row).PlainText();
    return QString();
}

// A count of -1 takes all paragraphs from the starting one to the end, as mid does.
QStringList ParagraphTexts(const TRtfDocument &document, int from = 0, int count = -1)
{
    QStringList texts;
    for (const TRtfParagraph &paragraph : document.Paragraphs.mid(from, count))
        texts << paragraph.Text();
    return texts;
}

} // namespace

// Storing lab results, matching patients and providers, review tasks, the import run and
// connection codes, on both engines.
class TstLabImport : public QObject
{
    Q_OBJECT

private slots:
    void resultOnItsOrder()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // An order already waiting, with values in the fields an import must leave alone. STATUS
        // and FACILITY are the ones expected to change.
        lab.Add(*lab.Form->Labs, {{"LAB", 7}, {"PATIENT", "P1"}, {"TYPE", "C"}, {"CPT", "80053"},
                                  {"ORDERBY", "DRA"}, {"SPECID", "A123"}, {"STATUS", "A"}});
        // Its specimen number begins with the other's, so a search by prefix or partial key could
        // land on the wrong order. It must stay untouched throughout.
        lab.Add(*lab.Form->Labs, {{"LAB", 8}, {"PATIENT", "P2"}, {"SPECID", "A1234"}});
        THL7Builder builder;
        // The blanks round the number are ignored in finding the order, yet the report repeats the
        // number exactly as it was sent.
        builder.Placer = QStringLiteral("  A123 ");
        // One observation with an empty flag. It counts as abnormal here; only when the flags are
        // "N", as in the second report, is ABNORMAL cleared.
        builder.Flags = {QString()};
        const QByteArray first = builder.Build(QStringLiteral("MSH PID ORC OBR NTE OBX NTE"));
        QVERIFY(CrossChecked(first));
        THL7Utility utility;
        // The tables must be open before any result is stored or any patient or provider is looked
        // up.
        utility.OpenTables();
        // Gathers lines per reviewer across both calls of StoreResults. Nothing is written to the
        // Task table in this test.
        TLabTaskList tasks;
        utility.StoreResults(Results(first), QStringLiteral("CONN1"), QStringLiteral("LABCO"),
                             tasks);

        QList<QVariantMap> rows = lab.Rows(*lab.Form->Labs);
        QCOMPARE(rows.size(), 2);
        QVariantMap row = rows.at(0);
        // Kept from the order: only an import's own fields change.
        for (auto [field, value] : {std::pair{"PATIENT", "P1"}, {"TYPE", "C"}, {"CPT", "80053"},
                                    {"ORDERBY", "DRA"}, {"SPECID", "A123"}, {"LAB", "7"}})
            QCOMPARE(row.value(field).toString(), QString::fromLatin1(value));
        for (auto [field, value] : {std::pair{"RECORDED", "CONN1"}, {"FACILITY", "LABCO"},
                                    {"STATUS", "F"}})
            QCOMPARE(row.value(field).toString(), QString::fromLatin1(value));
        // The date on which the laboratory reported, not the collection date of January 2, which
        // appears only in the report.
        QCOMPARE(row.value("DATE").toDate(), QDate(2024, 1, 3));
        QCOMPARE(row.value("REVIEWED"), QVariant(false));
        QCOMPARE(row.value("ABNORMAL"), QVariant(true));
        const TRtfDocument report = TLabPractice::Notes(row);
        const QStringList lines = ParagraphTexts(report);
        QCOMPARE(lines, (QStringList{"Patient Name: FAM1, GIVEN",
                                     "SSN: ",
                                     "Specimine #:   A123 ",
                                     "Status: F",
                                     "Date Collected: 01/02/2024 Date Entered: 01/03/2024",
                                     "Ordering Phys: JONES, MARY1",
                                     "",
                                     "Notes:",
                                     "Test\tResult\tFlag\tUnits\tReferance Interval\tNote",
                                     "----\t------\t----\t-----\t------------------\t----",
                                     "O1\t101\t\tmg/dL\t70-99\tA",
                                     "",
                                     "Notes:",
                                     "\tN1",
                                     "A\tN2",
                                     ""}));
        const QList<int> columns{3600, 5040, 5760, 7200, 9360};
        // Paragraphs 0 to 11 carry the table's columns. From 12 on, where the message's own notes
        // begin, there is a single stop. Only the two heading lines, 8 and 9, are bold.
        for (int n = 0; n < report.Paragraphs.size(); ++n) {
            QCOMPARE(report.Paragraphs.at(n).TabStops, n < 12 ? columns : QList<int>{720});
            const bool heading = n == 8 || n == 9;
            for (const TRtfRun &run : report.Paragraphs.at(n).Runs)
                QCOMPARE(run.Bold, heading);
        }
        const TLabResultList firstResults = Results(first);
        // RECORD keeps the raw segments behind a report: the request and then its observation,
        // each ended by CR LF whatever the file used.
        const QByteArray firstRecord = firstResults.front()->RequestText.toUtf8() + "\r\n"
                                       + firstResults.front()->Observations.front()->SegmentText
                                             .toUtf8()
                                       + "\r\n";
        QCOMPARE(row.value("RECORD").toByteArray(), firstRecord);

        // A second report on the same order follows two empty lines; the first reads back as
        // it was, and all flags "N" clear ABNORMAL.
        builder.Flags = {QStringLiteral("N")};
        const QByteArray second = builder.Build(QStringLiteral("MSH PID ORC OBR OBX"));
        QVERIFY(CrossChecked(second));
        utility.StoreResults(Results(second), QStringLiteral("CONN1"), QStringLiteral("LABCO"),
                             tasks);
        rows = lab.Rows(*lab.Form->Labs);
        QCOMPARE(rows.size(), 2);
        row = rows.at(0);
        QCOMPARE(row.value("ABNORMAL"), QVariant(false));
        const TRtfDocument both = TLabPractice::Notes(row);
        // The earlier report must come back paragraph for paragraph, with its tabs and bold, not
        // merely with the same text.
        QCOMPARE(both.Paragraphs.mid(0, report.Paragraphs.size()), report.Paragraphs);
        QCOMPARE(ParagraphTexts(both, report.Paragraphs.size(), 3),
                 (QStringList{"", "", "Patient Name: FAM1, GIVEN"}));
        const QByteArray secondRecord = Results(second).front()->RequestText.toUtf8() + "\r\n"
                                        + "OBX|1|NM|O1C^O1||101|mg/dL|70-99|N\r\n";
        // The raw segments are added behind the earlier ones too, so RECORD covers both reports.
        QCOMPARE(row.value("RECORD").toByteArray(), firstRecord + secondRecord);
        QCOMPARE(rows.at(1).value("NOTES").toString(), QString());

        // Both results gave their reviewer a line: DEFREV, as nobody ordered them here.
        QCOMPARE(tasks.Tasks().size(), size_t(1));
        // Both results went to the default reviewer, so they share one entry in the list.
        QCOMPARE(tasks.Tasks().front().Reviewer, QStringLiteral("DEFREV"));
        // The star marks an abnormal result; a normal one gets two blanks so that the names stay
        // in line.
        QCOMPARE(tasks.Tasks().front().Lines,
                 (QStringList{"* GIVEN FAM1\n\tT1\tFinal", "  GIVEN FAM1\n\tT1\tFinal"}));
        // One abnormal result marks the whole entry, and the normal one added after it does not
        // take that back.
        QVERIFY(tasks.Tasks().front().Abnormal);
    }

    void notesTypedElsewhereGetTheColumns()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Notes in plain text, not rich text, with a letter outside ASCII and a CR LF, to show
        // that both survive the conversion.
        lab.Add(*lab.Form->Labs, {{"LAB", 3}, {"PATIENT", "P1"}, {"SPECID", "A9"},
                                  {"NOTES", QStringLiteral("Called Dr M\u00FCller\r\nfasting")}});
        THL7Builder builder;
        builder.Placer = QStringLiteral("A9");
        THL7Utility utility;
        utility.OpenTables();
        TLabTaskList tasks;
        utility.StoreResults(Results(builder.Build(QStringLiteral("MSH PID ORC OBR OBX"))),
                             QStringLiteral("CONN1"), QStringLiteral("LABCO"), tasks);
        const QList<QVariantMap> rows = lab.Rows(*lab.Form->Labs);
        QCOMPARE(rows.size(), 1);
        const TRtfDocument notes = TLabPractice::Notes(rows.first());
        // The two typed lines become paragraphs, then come the two empty ones that separate any
        // earlier notes from a new report.
        QCOMPARE(ParagraphTexts(notes, 0, 5),
                 (QStringList{QStringLiteral("Called Dr M\u00FCller"), "fasting", "", "",
                              "Patient Name: FAM1, GIVEN"}));
        // The kept lines line up with the report's columns below them.
        for (int n = 0; n < 4; ++n)
            QCOMPARE(notes.Paragraphs.at(n).TabStops, THL7Utility::ReportTabStops());
    }

    void newRowWithoutOrder()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        THL7Builder builder;
        // No report date, a preliminary status and a patient nobody knows, with no order on file.
        // Each has its own fallback in the row checked below.
        builder.Reported.clear();
        builder.Status = QStringLiteral("P");
        builder.Family = QStringLiteral("NOBODY");
        const QByteArray bytes = builder.Build(QStringLiteral("MSH PID ORC OBR OBX"));
        QVERIFY(CrossChecked(bytes));
        THL7Utility utility;
        utility.OpenTables();
        TLabTaskList tasks;
        utility.StoreResults(Results(bytes), QStringLiteral("CONN1"), QStringLiteral("LABCO"),
                             tasks);
        // A different order number, so the second result cannot find the first one's row and gets
        // a new one, numbered 2.
        builder.Placer = QStringLiteral("Q2");
        utility.StoreResults(Results(builder.Build(QStringLiteral("MSH PID ORC OBR OBX"))),
                             QStringLiteral("CONN1"), QStringLiteral("LABCO"), tasks);
        const QList<QVariantMap> rows = lab.Rows(*lab.Form->Labs);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value("LAB").toString(), QStringLiteral("1"));
        QCOMPARE(rows.at(1).value("LAB").toString(), QStringLiteral("2"));
        const QVariantMap row = rows.at(0);
        // The row is filed even though no patient matches, under this marker in place of a code.
        QCOMPARE(row.value("PATIENT").toString(), QStringLiteral("*UNKNOWN*"));
        QCOMPARE(row.value("TYPE").toString(), QStringLiteral("O"));
        QCOMPARE(row.value("ORDERBY").toString(), QStringLiteral("DEFREV"));
        QCOMPARE(row.value("SPECID").toString(), QStringLiteral("P1"));
        // The date stored when none can be read, the same one the dates test expects for empty or
        // impossible text.
        QCOMPARE(row.value("DATE").toDate(), QDate(1899, 12, 30));
        // With month, day and year all empty, only the slashes between them are left.
        QCOMPARE(ParagraphTexts(TLabPractice::Notes(row)).at(4),
                 QStringLiteral("Date Collected: 01/02/2024 Date Entered: //"));
        // Only the name and the test: a preliminary result adds no word for its status, where a
        // final one adds "Final".
        QCOMPARE(tasks.Tasks().front().Lines.first(), QStringLiteral("  GIVEN NOBODY\n\tT1"));
    }

    // Reading and showing treat the same text differently. Reading wants a real date in the first
    // eight characters, while showing only rearranges them as month/day/year and checks nothing.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date and time") << "202401021530" << QDate(2024, 1, 2) << "01/02/2024";
        QTest::newRow("empty") << "" << QDate(1899, 12, 30) << "//";
        // February 31 is refused as a date, yet is shown as it was sent, so the report does not
        // hide what the laboratory wrote.
        QTest::newRow("no such day") << "20240231" << QDate(1899, 12, 30) << "02/31/2024";
        QTest::newRow("not a number") << "2024AB02" << QDate(1899, 12, 30) << "AB/02/2024";
        // Year 2024 and month 01 are there and the day is not, which leaves nothing between the
        // two slashes.
        QTest::newRow("year and month only") << "202401" << QDate(1899, 12, 30) << "01//2024";
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(QString, shown);
        QCOMPARE(THL7Utility::ParseHL7Date(text), date);
        QCOMPARE(THL7Utility::FormatHL7Date(text), shown);
    }

    void orderingProvider_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("reviewer");
        // 999 is the NPI of JAMES, who is taken although the message says JOHN: within the range
        // of SMITHs beginning with J, the number decides.
        QTest::newRow("NPI within the range") << "999" << "DR JOHN" << "SMITH" << "SJ1";
        QTest::newRow("employee code") << "SJ2" << "Dr.JOHN" << "SMITH" << "SJ2";
        // 777 is nobody's number, and a bare J, although it fits three employees, is not enough to
        // choose one of them.
        QTest::newRow("only the initial") << "777" << "J" << "SMITH" << "DEFREV";
        // JOANNE has no NPI. An empty id in the message must not count as equal to her empty
        // number.
        QTest::newRow("no id, empty NPI, only the initial") << "" << "J" << "SMITH" << "DEFREV";
        QTest::newRow("first name") << "" << "JOHN" << "SMITH" << "SJ3";
        // ALNPI belongs to ALAN, who lies outside the names beginning with J, so the number finds
        // nobody. The given name with its title does not lead to JOHN either.
        QTest::newRow("outside the initial's range") << "ALNPI" << "DR JOHN" << "SMITH"
                                                     << "DEFREV";
        // After the title there is no initial left, so all the SMITHs are searched, and this time
        // the same number does find ALAN.
        QTest::newRow("bare DR: the family name bounds") << "ALNPI" << "DR" << "SMITH" << "SA4";
        QTest::newRow("lower case") << "999" << "james" << "smith" << "SJ1";
        QTest::newRow("nobody of that name") << "999" << "JAMES" << "JONES" << "DEFREV";
    }
    void orderingProvider()
    {
        QFETCH(QString, id);
        QFETCH(QString, given);
        QFETCH(QString, family);
        QFETCH(QString, reviewer);
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The family name is on file as Smith, while the messages have SMITH or smith, so the
        // search must not depend on case.
        for (const auto &[code, first, npi] :
             {std::tuple{"SJ1", "JAMES", "999"}, {"SJ2", "JOANNE", ""}, {"SJ3", "JOHN", "555"},
              {"SA4", "ALAN", "ALNPI"}})
            lab.Add(*lab.Form->Employee, {{"EMPLOYEE", code}, {"LASTNAME", "Smith"},
                                          {"FIRSTNAME", first}, {"NPI", npi}});
        THL7Utility utility;
        utility.OpenTables();
        QCOMPARE(utility.FindOrderingProvider(id, given, family), reviewer);
    }

    // A code is accepted only if something else about the patient agrees. Otherwise the search
    // goes by name, and in these rows it succeeds where three of given name, family name, birth
    // date and SSN agree, and fails with two.
    void patient_data()
    {
        QTest::addColumn<QStringList>("message"); // id, given, birth, SSN, family
        QTest::addColumn<QString>("patient");
        QTest::newRow("by code") << QStringList{"P1", "JOHN", "19700101", "123456789", "SMITH"}
                                 << "P1";
        // P2 exists but is JANE DOE, with nothing in common with the message. The name search then
        // finds P1 by both names and the birth date.
        QTest::newRow("code of someone else: the name search runs")
            << QStringList{"P2", "JOHN", "19700101", "", "SMITH"} << "P1";
        QTest::newRow("code differing in all else, nobody by name")
            << QStringList{"P1", "X", "20000101", "000", "JONES"} << "";
        // Birth date and SSN are empty in the message and on file. Two empty values are no
        // agreement, so only the two names count and that is too few.
        QTest::newRow("two names, nothing else on either side")
            << QStringList{"", "JANE", "", "", "DOE"} << "";
        QTest::newRow("two names and the birth date")
            << QStringList{"", "ANN", "19800505", "", "BROWN"} << "P3";
        QTest::newRow("lower case in the message")
            << QStringList{"", "ann", "19800505", "", "brown"} << "P3";
        // Family name and birth date agree, which makes two. The missing given name adds nothing.
        QTest::newRow("no given name") << QStringList{"", "", "19800505", "", "BROWN"} << "";
        // Family name, birth date and SSN make three. The number is on file with dashes and
        // arrives without them, so the dashes must be ignored.
        QTest::newRow("no given name: the family name bounds")
            << QStringList{"", "", "19700101", "123456789", "smith"} << "P1";
        // Neither side has a given name, and that is again no agreement: only family name and SSN
        // are left.
        QTest::newRow("family name and SSN, no given name on either side")
            << QStringList{"", "", "", "111223333", "KING"} << "";
    }
    void patient()
    {
        QFETCH(QStringList, message);
        QFETCH(QString, patient);
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Add(*lab.Form->Patient, {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                                     {"SS", "123-45-6789"}, {"BIRTHDATE", QDate(1970, 1, 1)}});
        lab.Add(*lab.Form->Patient, {{"CODE", "P2"}, {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"}});
        lab.Add(*lab.Form->Patient, {{"CODE", "P3"}, {"LASTNAME", "BROWN"}, {"FIRSTNAME", "ANN"},
                                     {"BIRTHDATE", QDate(1980, 5, 5)}});
        lab.Add(*lab.Form->Patient, {{"CODE", "P4"}, {"LASTNAME", "KING"}, {"SS", "111-22-3333"}});
        THL7Utility utility;
        utility.OpenTables();
        QCOMPARE(utility.FindPatient(message.at(0), message.at(1), message.at(2), message.at(3),
                                     message.at(4)),
                 patient);
    }

    void importRun()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The builder's messages name JONES, MARY1 as the ordering provider, so the review task
        // goes to MJ and not to the default reviewer.
        lab.Add(*lab.Form->Employee, {{"EMPLOYEE", "MJ"}, {"LASTNAME", "JONES"},
                                      {"FIRSTNAME", "MARY1"}});
        THL7Builder abnormal;
        abnormal.Flags = {QStringLiteral("H")};
        abnormal.Family = QStringLiteral("ABNORM");
        THL7Builder normal;
        normal.Family = QStringLiteral("NORM");
        normal.Placer = QStringLiteral("Q1");
        lab.Drop(QStringLiteral("one.hl7"), abnormal.Build(QStringLiteral("MSH PID ORC OBR OBX")));
        // This file ends its lines with CR LF and the other with the builder's default, to show
        // that one run reads both.
        lab.Drop(QStringLiteral("two.hl7"),
                 normal.Build(QStringLiteral("MSH PID ORC OBR OBX"), "\r\n"));
        QVERIFY(CrossChecked(abnormal.Build(QStringLiteral("MSH PID ORC OBR OBX"))));
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        // One message for the whole run, with the results of both files counted together.
        QCOMPARE(Texts(recorder), QStringList{"2 labs processed."});
        QCOMPARE(recorder.Last().type, mtInformation);
        QCOMPARE(TLabPractice::Files(lab.Incoming()), QStringList());
        QCOMPARE(TLabPractice::Files(lab.Processed()), (QStringList{"one.hl7", "two.hl7"}));
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 2);

        const QList<QVariantMap> tasks = lab.Rows(*lab.Form->Task);
        QCOMPARE(tasks.size(), 1);
        const QVariantMap task = tasks.first();
        // One task for both results, since they have the same reviewer. The abnormal one alone
        // makes it critical, with a reminder.
        const QVariantMap expected{{"TASK", "Review Labs"}, {"EMPLOYEE", "MJ"}, {"DONE", "N"},
                                   {"REFTYPE", "L"},      {"PRIORITY", "Critical"},
                                   {"PRT_KEY", "A"},      {"REMINDER", "Y"}};
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(task.value(it.key()).toString(), it.value().toString());
        // Review tasks take the date of the day itself, so this compares with Today() and not with
        // a fixed date.
        QCOMPARE(task.value("DATE").toDate(), Today());
        for (const char *empty : {"AUTHOR", "PATIENT", "REF", "ASSIGNED"})
            QVERIFY2(task.value(empty).toString().isEmpty(), empty);
        const QString notes = task.value("NOTES").toString();
        QVERIFY(notes.startsWith(TaskHeader));
        // Entries are separated by CR LF, while the lines inside an entry use a bare LF, so the
        // split keeps each entry whole.
        QStringList lines = notes.mid(TaskHeader.size()).split(QStringLiteral("\r\n"));
        // The last entry is ended by CR LF as well, which leaves one empty string after the split.
        QCOMPARE(lines.takeLast(), QString());
        // The test does not depend on which file was read first. In sorted order the blank comes
        // before the star.
        lines.sort();
        QCOMPARE(lines, (QStringList{"  GIVEN NORM\n\tT1\tFinal", "* GIVEN ABNORM\n\tT1\tFinal"}));
    }

    void tasksPerReviewer()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Add(*lab.Form->Employee, {{"EMPLOYEE", "MJ1"}, {"LASTNAME", "JONES"},
                                      {"FIRSTNAME", "MARY1"}});
        lab.Add(*lab.Form->Employee, {{"EMPLOYEE", "MJ2"}, {"LASTNAME", "JONES"},
                                      {"FIRSTNAME", "MARY2"}});
        THL7Builder builder;
        // One flag for each observation in turn: the first two are normal and the third is low.
        builder.Flags = {QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("L")};
        builder.Status = QStringLiteral("P");
        // The first ORC leads to MARY1 and the second to MARY2. The third request has no ORC of
        // its own and so stays with the second's provider and order.
        const QByteArray bytes = builder.Build(QStringLiteral("MSH PID ORC OBR OBX ORC OBR OBX "
                                                              "OBR OBX"));
        QVERIFY(CrossChecked(bytes));
        lab.Drop(QStringLiteral("three.hl7"), bytes);
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        QCOMPARE(Texts(recorder), QStringList{"3 labs processed."});
        const QList<QVariantMap> tasks = lab.Rows(*lab.Form->Task);
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks.at(0).value("EMPLOYEE").toString(), QStringLiteral("MJ1"));
        // With nothing abnormal the task has medium priority and no reminder.
        QCOMPARE(tasks.at(0).value("PRIORITY").toString(), QStringLiteral("Medium"));
        QCOMPARE(tasks.at(0).value("PRT_KEY").toString(), QStringLiteral("C"));
        QCOMPARE(tasks.at(0).value("REMINDER").toString(), QStringLiteral("N"));
        QCOMPARE(tasks.at(0).value("NOTES").toString(),
                 TaskHeader + QStringLiteral("  GIVEN FAM1\n\tT1\r\n"));
        QCOMPARE(tasks.at(1).value("EMPLOYEE").toString(), QStringLiteral("MJ2"));
        QCOMPARE(tasks.at(1).value("PRIORITY").toString(), QStringLiteral("Critical"));
        // The normal T2 and the abnormal T3 share this task, and T3 alone is enough to make it
        // critical.
        QCOMPARE(tasks.at(1).value("NOTES").toString(),
                 TaskHeader + QStringLiteral("  GIVEN FAM1\n\tT2\r\n* GIVEN FAM1\n\tT3\r\n"));
        // The third result is the second's request again: its order, so its row.
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 2);
    }

    // Files the way laboratories send them, each imported by a run of its own, in turn.
    void laboratoryFiles_data()
    {
        // Each file is a run of its own, so a later file can find an earlier one's result only
        // through the stored Labs row.
        QTest::addColumn<QByteArrayList>("runs");
        QTest::addColumn<QStringList>("messages");  // of every run
        QTest::addColumn<QStringList>("labs");      // PATIENT|SPECID|STATUS|ABNORMAL|DATE
        QTest::addColumn<QStringList>("report");    // among the last lab's last report
        QTest::addColumn<QStringList>("taskLines"); // of every task written
        // The files are named run1.hl7, run2.hl7 and so on by the test, and the two rows that are
        // refused have just one file.
        const QString refused = QStringLiteral("No HL7 results were found in: run1.hl7");
        const QString stored = QStringLiteral("1 labs processed.");

        // ORM is an order message: it has a request but no observations, so there is nothing to
        // file.
        QTest::newRow("an order is no result")
            << QByteArrayList{HL7File(
                   {LabHeader + "20250301083000||ORM^O01|ORD0001|P|2.3",
                    "PID|1||PT3003^^^NORTHLAB^MR||TESTER^CARLA||19900112|F",
                    "ORC|NW|ORD778||||||||||1234567893^WELBY^MARCUS",
                    "OBR|1|ORD778||CBC^COMPLETE BLOOD COUNT|||20250301080000"})}
            << QStringList{refused} << QStringList{} << QStringList{} << QStringList{};
        // The header announces results, but no patient or request follows. The line is complete,
        // so the file is not held back as cut; it is processed and reported as empty.
        QTest::newRow("a file cut after its header")
            << QByteArrayList{HL7File({LabHeader + "20250301083000||ORU^R01|RES0002|P|2.3"})}
            << QStringList{refused} << QStringList{} << QStringList{} << QStringList{};
        // In a coded value the second part is the text: "^Nonreactive^L" shows Nonreactive.
        // "NEG^^L" has no text, so its first part, NEG, is shown.
        QTest::newRow("coded results show their text, else their identifier")
            << QByteArrayList{HL7File(
                   {LabHeader + "20250302090000||ORU^R01|RES0003|P|2.3",
                    "PID|1|PT3003|||TESTER^CARLA||19900112|F",
                    "ORC|RE|SPC2002",
                    "OBR|1|SPC2002||SER^SEROLOGY|||20250301110000|||||||||||||||20250302085500"
                    "|||F",
                    "OBX|1|CE|HIV^HIV 1+2 AB||^Nonreactive^L|||N|||F",
                    "OBX|2|CWE|HBSAG^HEP B SURFACE AG||NEG^^L|||N|||F",
                    "OBX|3|NM|ALT^ALT||22|U/L|7-56|N|||F"})}
            << QStringList{stored} << QStringList{"PT3003|SPC2002|F|false|2025-03-02"}
            << QStringList{"HIV 1+2 AB\tNonreactive\tN\t\t", "HEP B SURFACE AG\tNEG\tN\t\t",
                           "ALT\t22\tN\tU/L\t7-56"}
            << QStringList{"  CARLA TESTER\n\tSEROLOGY\tFinal"};
        // There is no placer number, so the filler number FIL3003 becomes the specimen number. The
        // second run finds that row and updates it, leaving one lab with status C, the new value
        // and the later date.
        QTest::newRow("a correction of a final, matched by the filler number")
            << QByteArrayList{
                   HL7File({LabHeader + "20250303100000||ORU^R01^ORU_R01|RES0004|P|2.5.1",
                            "PID|1||PT3003^^^NORTHLAB^MR||TESTER^CARLA||19900112|F",
                            "ORC|RE||FIL3003",
                            "OBR|1||FIL3003|GLU^GLUCOSE|||20250303070000|||||||||||||||"
                            "20250303093000|||F",
                            "OBX|1|NM|GLU^GLUCOSE||98|mg/dL|70-99|N|||F"}),
                   HL7File({LabHeader + "20250304110000||ORU^R01^ORU_R01|RES0005|P|2.5.1",
                            "PID|1||PT3003^^^NORTHLAB^MR||TESTER^CARLA||19900112|F",
                            "ORC|RE||FIL3003",
                            "OBR|1||FIL3003|GLU^GLUCOSE|||20250303070000|||||||||||||||"
                            "20250304105000|||C",
                            "OBX|1|NM|GLU^GLUCOSE||128|mg/dL|70-99|H|||C"})}
            << QStringList{stored, stored} << QStringList{"PT3003|FIL3003|C|true|2025-03-04"}
            << QStringList{"Status: C", "GLUCOSE\t128\tH\tmg/dL\t70-99"}
            << QStringList{"  CARLA TESTER\n\tGLUCOSE\tFinal",
                           "* CARLA TESTER\n\tGLUCOSE\tCorrected"};
        // The request still says F and only its observation says C, which is enough to make the
        // whole result a correction. With both numbers present, the placer's is the one stored.
        QTest::newRow("a corrected observation of a final, matched by the placer number")
            << QByteArrayList{
                   HL7File({LabHeader + "20250303100000||ORU^R01|RES0006|P|2.3",
                            "PID|1|PT3003|||TESTER^CARLA||19900112|F",
                            "ORC|RE|PLC4004|FIL4004",
                            "OBR|1|PLC4004|FIL4004|K^POTASSIUM|||20250303070000||||||||||||||"
                            "|20250303093000|||F",
                            "OBX|1|NM|K^POTASSIUM||4.1|mmol/L|3.5-5.1|N|||F"}),
                   HL7File({LabHeader + "20250305110000||ORU^R01|RES0007|P|2.3",
                            "PID|1|PT3003|||TESTER^CARLA||19900112|F",
                            "ORC|RE|PLC4004|FIL4004",
                            "OBR|1|PLC4004|FIL4004|K^POTASSIUM|||20250303070000||||||||||||||"
                            "|20250305105000|||F",
                            "OBX|1|NM|K^POTASSIUM||3.2|mmol/L|3.5-5.1|L|||C"})}
            << QStringList{stored, stored} << QStringList{"PT3003|PLC4004|C|true|2025-03-05"}
            << QStringList{"Status: C", "POTASSIUM\t3.2\tL\tmmol/L\t3.5-5.1"}
            << QStringList{"  CARLA TESTER\n\tPOTASSIUM\tFinal",
                           "* CARLA TESTER\n\tPOTASSIUM\tCorrected"};
        // Her first name differs from the one on file: only the id makes her hers.
        QTest::newRow("version 2.5.1: the patient's id in PID-3")
            << QByteArrayList{HL7File(
                   {LabHeader + "20250305120000||ORU^R01^ORU_R01|RES0008|P|2.5.1",
                    "PID|1||PT5005~999-88-7777^^^USSSA^SS||TESTER^DANA||19850505|F",
                    "ORC|RE|PLC5005|FIL5005",
                    "OBR|1|PLC5005|FIL5005|TSH^THYROID STIM HORMONE|||20250305080000||||||||"
                    "|||||||20250305113000|||F",
                    "OBX|1|NM|TSH^THYROID STIM HORMONE||2.1|mIU/L|0.4-4.0|N|||F"})}
            << QStringList{stored} << QStringList{"PT5005|PLC5005|F|false|2025-03-05"}
            << QStringList{"THYROID STIM HORMONE\t2.1\tN\tmIU/L\t0.4-4.0"}
            << QStringList{"  DANA TESTER\n\tTHYROID STIM HORMONE\tFinal"};
    }
    void laboratoryFiles()
    {
        QFETCH(QByteArrayList, runs);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, labs);
        QFETCH(QStringList, report);
        QFETCH(QStringList, taskLines);
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // On file are the two patients the messages refer to, the second under a first name that
        // differs from her message's.
        lab.Add(*lab.Form->Patient, {{"CODE", "PT3003"}, {"LASTNAME", "TESTER"},
                                     {"FIRSTNAME", "CARLA"}, {"BIRTHDATE", QDate(1990, 1, 12)}});
        lab.Add(*lab.Form->Patient, {{"CODE", "PT5005"}, {"LASTNAME", "TESTER"},
                                     {"FIRSTNAME", "DANIELA"}, {"BIRTHDATE", QDate(1985, 5, 5)}});
        TMessageRecorder recorder;
        QStringList names;
        // Every file is dropped and imported before the next one is written, so the messages in
        // the recorder stand in the order of the runs.
        for (const QByteArray &file : std::as_const(runs)) {
            QVERIFY(CrossChecked(file));
            names << QStringLiteral("run%1.hl7").arg(names.size() + 1);
            lab.Drop(names.last(), file);
            TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        }
        QCOMPARE(Texts(recorder), messages);
        // Refused or not, every file is consumed.
        QCOMPARE(TLabPractice::Files(lab.Incoming()), QStringList());
        QCOMPARE(TLabPractice::Files(lab.Processed()), names);

        const QList<QVariantMap> rows = lab.Rows(*lab.Form->Labs);
        QStringList summaries;
        // Puts the five checked fields on one line, so a failure shows the whole lab at once. A
        // boolean reads as true or false, and the date as year-month-day.
        for (const QVariantMap &row : rows)
            summaries << QStringList{row.value("PATIENT").toString(),
                                     row.value("SPECID").toString(),
                                     row.value("STATUS").toString(),
                                     row.value("ABNORMAL").toString(),
                                     row.value("DATE").toDate().toString(Qt::ISODate)}
                             .join(u'|');
        QCOMPARE(summaries, labs);
        // The refused files leave no lab, so there is no report to look at.
        if (!rows.isEmpty()) {
            const QStringList texts = ParagraphTexts(TLabPractice::Notes(rows.last()));
            int last = int(texts.size()) - 1;
            // Goes back from the end to the start of the last report. A corrected lab keeps the
            // earlier report above it, whose lines must not satisfy the check: for the glucose, 98
            // stands there and only 128 in the last one.
            while (last >= 0 && !texts.at(last).startsWith(QStringLiteral("Patient Name: ")))
                --last;
            const QStringList lastReport = texts.mid(last);
            for (const QString &line : std::as_const(report))
                QVERIFY2(lastReport.contains(line), qPrintable(lastReport.join(u'\n')));
        }

        QStringList written;
        for (const QVariantMap &task : lab.Rows(*lab.Form->Task)) {
            const QString notes = task.value("NOTES").toString();
            QVERIFY(notes.startsWith(TaskHeader));
            QStringList lines = notes.mid(TaskHeader.size()).split(QStringLiteral("\r\n"));
            QCOMPARE(lines.takeLast(), QString());
            // Each run writes tasks of its own, so a result and its later correction give two
            // entries here although they share one lab.
            written << lines;
        }
        QCOMPARE(written, taskLines);
    }

    void runThatReadsNothing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reviewer");
        QTest::addColumn<bool>("dropFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty queue") << "SP" << "DEFREV" << false << "No labs in lab queue.";
        // The reviewer is two blanks, which has to count as not set.
        QTest::newRow("no default reviewer")
            << "SP" << "  " << true
            << "Before importing labs, you must set a default lab reviewer in the practice file";
        QTest::newRow("dial-up") << "DU" << "DEFREV" << true
                                 << "Dial-up connections are not implemented yet";
        QTest::newRow("network") << "IP" << "DEFREV" << true
                                 << "Network connections are not implemented yet";
        // Any type outside the known ones ends here, with the file left waiting as for the others.
        QTest::newRow("other type") << "XX" << "DEFREV" << true << "Bad connection type";
    }
    void runThatReadsNothing()
    {
        QFETCH(QString, type);
        QFETCH(QString, reviewer);
        QFETCH(bool, dropFile);
        QFETCH(QString, message);
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Replaces the default reviewer that the practice was started with.
        lab.SetFirm({{"DEF_LABEMP", reviewer}});
        lab.AddConnection(QStringLiteral("OTHER"), type);
        // A waiting file in all rows but the first shows that the refusal, and not an empty
        // folder, is why nothing was read.
        if (dropFile)
            lab.Drop(QStringLiteral("waiting.hl7"),
                     THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("OTHER"));
        QCOMPARE(Texts(recorder), QStringList{message});
        QCOMPARE(recorder.Last().type, mtInformation);
        // A run that cannot start must leave its files in place, so they can be imported once the
        // setting is put right.
        QCOMPARE(TLabPractice::Files(lab.Incoming()),
                 dropFile ? QStringList{"waiting.hl7"} : QStringList());
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 0);
        QCOMPARE(lab.Rows(*lab.Form->Task).size(), 0);
    }

    // The run alone, with no window and no message seam: what it has to tell comes back
    // in the order it arose, and its progress is told to whoever follows it.
    void theRunAloneReturnsItsReport()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        const QByteArray good = THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX"));
        QVERIFY(good.endsWith('\r'));
        // Only the final CR is taken off. All values are complete, but the import cannot tell that
        // and has to treat the file as cut.
        lab.Drop(QStringLiteral("cut.hl7"), good.chopped(1));
        lab.Drop(QStringLiteral("good.hl7"), good);
        lab.Drop(QStringLiteral("other.hl7"), "HDR|^~\\&|LAB\rPID|1|P1\r");
        THL7ImportRun run;
        QList<bool> showing;
        int steps = 0;
        int read = 0;
        run.Showing = [&showing](bool visible) { showing << visible; };
        run.Progress = [&](int step) {
            ++steps;
            // The greatest int is the step that marks a file as read to its end. The comparison
            // adds 1 for it and 0 for any other step.
            read += step == std::numeric_limits<int>::max();
        };
        const TRunNotices notices = run.Run(QStringLiteral("CONN1"));
        // One notice for each kind of outcome: first the file left behind, then the count of
        // results, and last the files in which none were found.
        QCOMPARE(notices.size(), 3);
        QCOMPARE(notices.at(0).Type, mtError);
        QVERIFY2(notices.at(0).Text.endsWith(QStringLiteral(". It was left in the incoming "
                                                            "folder."))
                     && notices.at(0).Text.contains(QStringLiteral("cut.hl7 was not imported: ")),
                 qPrintable(notices.at(0).Text));
        QCOMPARE(notices.at(1), (TRunNotice{QStringLiteral("1 labs processed."), mtInformation}));
        QCOMPARE(notices.at(2), (TRunNotice{QStringLiteral("No HL7 results were found in: "
                                                           "other.hl7"),
                                            mtWarning}));
        // Hidden at the start, shown while the files are read and hidden again at the end.
        QCOMPARE(showing, (QList<bool>{false, true, false}));
        // The cut file does not reach this step, since it is refused before its results are read.
        QCOMPARE(read, 2); // the good file and the one without results
        QVERIFY(steps > read);
        QCOMPARE(TLabPractice::Files(lab.Incoming()), QStringList{"cut.hl7"});
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 1);

        // Nothing waits: the run says so, and shows nothing it was not asked to.
        lab.Drop(QStringLiteral("cut.hl7"), good);
        // Neither callback is set here, so the run has to work with both of them empty. The count
        // is of results processed, so a result for an order already on file is counted too.
        QCOMPARE(THL7ImportRun().Run(QStringLiteral("CONN1")),
                 (TRunNotices{{QStringLiteral("1 labs processed."), mtInformation}}));
        QCOMPARE(THL7ImportRun().Run(QStringLiteral("CONN1")),
                 (TRunNotices{{QStringLiteral("No labs in lab queue."), mtInformation}}));
    }

    void filesWithoutResults()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // A file of no bytes has no line end either, yet it is not held back as cut: it is moved
        // on and named among those without results.
        lab.Drop(QStringLiteral("empty.hl7"), QByteArray());
        lab.Drop(QStringLiteral("other.hl7"), "HDR|^~\\&|LAB\rPID|1|P1\r");
        // The three bytes are the UTF-8 byte order mark. With them in front the file no longer
        // begins with MSH, so it is not recognised.
        lab.Drop(QStringLiteral("bom.hl7"),
                 "\xEF\xBB\xBF" + THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        lab.Drop(QStringLiteral("good.hl7"), THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        // One message with the count and one warning that names all three files together, not a
        // warning for each.
        QCOMPARE(recorder.Count(), 2);
        QCOMPARE(recorder.Messages().at(0).text, QStringLiteral("1 labs processed."));
        const TRecordedMessage warning = recorder.Messages().at(1);
        QCOMPARE(warning.type, mtWarning);
        const QString prefix = QStringLiteral("No HL7 results were found in: ");
        QVERIFY2(warning.text.startsWith(prefix), qPrintable(warning.text));
        QStringList names = warning.text.mid(prefix.size()).split(QStringLiteral(", "));
        names.sort();
        QCOMPARE(names, (QStringList{"bom.hl7", "empty.hl7", "other.hl7"}));
        QCOMPARE(TLabPractice::Files(lab.Incoming()), QStringList());
        // All four are moved, so a file without results is not read again and reported by each
        // later run.
        QCOMPARE(TLabPractice::Files(lab.Processed()).size(), 4);
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 1);
        QCOMPARE(lab.Rows(*lab.Form->Task).size(), 1);
    }

    void fileThatCannotBeMoved()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        const QByteArray bytes = THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX"));
        lab.Drop(QStringLiteral("stuck.hl7"), bytes);
        lab.Drop(QStringLiteral("fine.hl7"), bytes);
        // Stands in for the move and refuses one file only. The other is really copied over, so
        // the rest of the run goes its normal way.
        THL7SpoolQueue::MoveFileHook = [](const QString &source, const QString &target) {
            return !source.endsWith(QStringLiteral("stuck.hl7")) && MoveFileByCopy(source, target);
        };
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        // A file is moved before its results are stored. If that fails nothing is filed from it,
        // so the next run can take it up again without storing its results twice.
        QVERIFY(Texts(recorder).contains(
            QStringLiteral("Could not move ") + lab.Incoming()
            + QStringLiteral("/stuck.hl7 to the processed folder. Its results were not "
                             "imported.")));
        QVERIFY(Texts(recorder).contains(QStringLiteral("1 labs processed.")));
        // With the two texts found above, this rules out any further message, whatever order they
        // came in.
        QCOMPARE(recorder.Count(), 2);
        QCOMPARE(TLabPractice::Files(lab.Incoming()), QStringList{"stuck.hl7"});
        QCOMPARE(TLabPractice::Files(lab.Processed()), QStringList{"fine.hl7"});
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 1);
    }

    void fileThatCannotBeRead()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Opens for anyone (root included) and fails on the first read.
        if (!QFileInfo::exists(QStringLiteral("/proc/self/mem")))
            QSKIP("needs /proc/self/mem");
        // The link below is made without Drop, so the folder has to be there already.
        QDir().mkpath(lab.Incoming());
        const QString unreadable = lab.Incoming() + QStringLiteral("/unreadable.hl7");
        // Reading starts at offset 0, an address that is not mapped in the process, so the read
        // fails even though the file was opened.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));
        lab.Drop(QStringLiteral("fine.hl7"),
                 THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        // The error is the only message, without a count of labs: a failed read ends the run,
        // whereas a cut file is passed over and the run goes on.
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().type, mtError);
        QVERIFY2(recorder.Last().text.startsWith(QStringLiteral("Could not read ") + unreadable),
                 qPrintable(recorder.Last().text));
        // Only the unreadable file's place is checked. Where fine.hl7 ends up depends on how far
        // the run came before it stopped.
        QVERIFY(TLabPractice::Files(lab.Incoming()).contains(QStringLiteral("unreadable.hl7")));
        QVERIFY(!TLabPractice::Files(lab.Processed()).contains(QStringLiteral("unreadable.hl7")));
        QCOMPARE(lab.Rows(*lab.Form->Task).size(), 0);
    }

    // A result on an order keeps the order's lab when its connection names none.
    void facilityOfTheOrder_data()
    {
        QTest::addColumn<QString>("sourceLab"); // the connection's FACILITY
        QTest::addColumn<QString>("onOrder");   // the order's FACILITY before the result
        QTest::addColumn<QString>("stored");
        QTest::newRow("no source lab keeps the order's") << "" << "NORTHLAB" << "NORTHLAB";
        QTest::newRow("the source lab replaces it") << "LABCO" << "NORTHLAB" << "LABCO";
        QTest::newRow("the source lab fills an empty one") << "LABCO" << "" << "LABCO";
    }
    void facilityOfTheOrder()
    {
        QFETCH(QString, sourceLab);
        QFETCH(QString, onOrder);
        QFETCH(QString, stored);
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Added by hand because AddConnection takes only a code and a type, and this test needs to
        // choose the FACILITY. It uses the practice's own spool folder.
        lab.Add(*lab.Form->LabConnection, {{"CODE", "CONN2"}, {"TYPE", "SP"},
                                           {"DIR", lab.Spool.path()}, {"FACILITY", sourceLab}});
        // Has the specimen number the message will carry, so the result lands on this row and
        // meets the facility already entered.
        lab.Add(*lab.Form->Labs, {{"LAB", 7}, {"PATIENT", "P1"}, {"SPECID", "A123"},
                                  {"STATUS", "A"}, {"FACILITY", onOrder}});
        THL7Builder builder;
        builder.Placer = QStringLiteral("A123");
        lab.Drop(QStringLiteral("r.hl7"), builder.Build(QStringLiteral("MSH PID ORC OBR OBX")));
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN2"));
        QCOMPARE(Texts(recorder), QStringList{"1 labs processed."});
        const QList<QVariantMap> rows = lab.Rows(*lab.Form->Labs);
        QCOMPARE(rows.size(), 1);
        // An empty facility on the connection must not overwrite the one on the order; a filled
        // one wins in both cases.
        QCOMPARE(rows.first().value("FACILITY").toString().trimmed(), stored);
        QCOMPARE(rows.first().value("STATUS").toString(), QStringLiteral("F"));
    }

    // A file cut while written or sent is held back in incoming and named, never filed with
    // its cut value; the run goes on with the other files, and the next run files it whole.
    void cutFilesAreHeldBack_data()
    {
        const QByteArray whole = LipidFile();
        // indexOf gives the first of the two bars. Two bars and two digits further on is the place
        // between "25" and "0".
        const qsizetype value = whole.indexOf("||250|") + 4; // just after "25"
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty when the file is filed
        // The dangerous case: what is left ends in 25, a value that would be filed without
        // complaint if the missing line end were not noticed.
        QTest::newRow("cut inside the last value") << whole.left(value) << "no line end";
        QTest::newRow("cut after the last value") << whole.chopped(1) << "no line end";
        // The file has its full length and line end, but a NUL splits the value. Reading it as
        // text up to the NUL would again give 25.
        QTest::newRow("a NUL inside the last value")
            << whole.left(value) + '\0' + whole.mid(value) << "NUL";
        // The length 7 is needed because a NUL would otherwise end the literal after TES. The
        // outer copy keeps whole unchanged, as replace works in place.
        QTest::newRow("a NUL in an earlier segment")
            << QByteArray(whole).replace("TESTER", QByteArray("TES\0TER", 7)) << "NUL";
        QTest::newRow("whole, each segment ended by CR") << whole << "";
        // LF is accepted as a line end as well as CR, so it must not count as missing.
        QTest::newRow("whole, each segment ended by LF")
            << QByteArray(whole).replace('\r', '\n') << "";
    }
    void cutFilesAreHeldBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        const QByteArray whole = LipidFile();
        // Only a whole file can be compared with the second reading; the damaged ones are meant to
        // be refused.
        if (reason.isEmpty())
            QVERIFY(CrossChecked(bytes));
        // The names put the lipid file first, so its refusal is the first message and the other
        // file shows that the run went on.
        lab.Drop(QStringLiteral("a-lipids.hl7"), bytes);
        lab.Drop(QStringLiteral("b-other.hl7"),
                 THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));

        QList<QVariantMap> rows = lab.Rows(*lab.Form->Labs);
        if (reason.isEmpty()) {
            QCOMPARE(Texts(recorder), QStringList{"2 labs processed."});
            QCOMPARE(TLabPractice::Files(lab.Incoming()), QStringList());
            QCOMPARE(rows.size(), 2);
            QVERIFY(LipidReport(rows).contains(CholesterolLine));
            return;
        }
        const QString path = lab.Incoming() + QStringLiteral("/a-lipids.hl7");
        QCOMPARE(recorder.Count(), 2);
        const TRecordedMessage refusal = recorder.Messages().at(0);
        // An error and not a warning, with the full path and the reason, so staff can find the
        // file that was left behind.
        QCOMPARE(refusal.type, mtError);
        QVERIFY2(refusal.text.startsWith(path + QStringLiteral(" was not imported: "))
                     && refusal.text.contains(reason),
                 qPrintable(refusal.text));
        QCOMPARE(recorder.Messages().at(1).text, QStringLiteral("1 labs processed."));
        QCOMPARE(TLabPractice::Files(lab.Incoming()), QStringList{"a-lipids.hl7"});
        QCOMPARE(TLabPractice::Files(lab.Processed()), QStringList{"b-other.hl7"});
        // Only the other file's row is there, so nothing of the refused file was stored, not even
        // a row without a report.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(LipidReport(rows), QString());

        // Written whole at last, it is filed by the next run.
        lab.Drop(QStringLiteral("a-lipids.hl7"), whole);
        // The run picks up the file under the same name, so being refused once leaves nothing
        // behind that blocks it.
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        rows = lab.Rows(*lab.Form->Labs);
        QCOMPARE(rows.size(), 2);
        QVERIFY(LipidReport(rows).contains(CholesterolLine));
    }

    void rowHeldElsewhere()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The builder numbers its orders P1, P2 and so on, so the second result in the file is the
        // one that needs this row.
        const qint64 held = lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"SPECID", "P2"}});
        THL7Builder builder;
        builder.Flags = {QStringLiteral("H")};
        lab.Drop(QStringLiteral("two.hl7"),
                 builder.Build(QStringLiteral("MSH PID ORC OBR OBX MSH PID ORC OBR OBX")));
        // Another process holds the row in edit under its own name. A lock from the same
        // connection might not be refused.
        auto child = lab.Practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("NURSE on WS2"),
            {{"QUIL_CHILD_TABLE", lab.Form->Labs->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(held)}});
        QVERIFY(child);
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        // The child is stopped before the rows are looked at, so the lock is gone even if a later
        // comparison ends the test.
        QVERIFY(lab.Practice->Engine().StopChild(*child));
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().type, mtError);
        QVERIFY2(recorder.Last().text.contains(QStringLiteral("NURSE on WS2")),
                 qPrintable(recorder.Last().text));
        const QList<QVariantMap> rows = lab.Rows(*lab.Form->Labs);
        // The first result had already been stored as a new row and stays. The held row gets no
        // notes, as the import never came to write it.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).value("SPECID").toString(), QStringLiteral("P1"));
        QCOMPARE(rows.at(0).value("NOTES").toString(), QString());
        // Tasks are written after the results, so the failure means there is none, not even for
        // the first result.
        QCOMPARE(lab.Rows(*lab.Form->Task).size(), 0);
        QCOMPARE(TLabPractice::Files(lab.Processed()), QStringList{"two.hl7"});
    }

    void labNumbersHeldTooLong()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        TTable locks;
        CloneTableSettings(locks, *lab.Form->MultiUserLocks);
        locks.Open();
        // The row that serves as the lock for handing out lab numbers: whoever has it in edit may
        // take the next number.
        QVERIFY(locks.Locate(QStringLiteral("DESC"), {QStringLiteral("Lab Number")}));
        auto child = lab.Practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("FRONT on WS3"),
            {{"QUIL_CHILD_TABLE", locks.TableName()},
             {"QUIL_CHILD_RECNO", QString::number(locks.RecNo())}});
        QVERIFY(child);
        int waits = 0;
        // Replaces the pause between attempts with a counter, so the test takes no time over
        // waiting and can tell how many attempts were made.
        SetLockRetryWait([&](int) { ++waits; });
        lab.Drop(QStringLiteral("r.hl7"), THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        TMessageRecorder recorder;
        TImportHL71::ImportConnection(QStringLiteral("CONN1"));
        QVERIFY(lab.Practice->Engine().StopChild(*child));
        // After eight waits without getting the lock the import gives up and names the holder.
        QCOMPARE(waits, 8);
        QCOMPARE(Texts(recorder),
                 QStringList{"Unable to lock the lab numbers.\nAlready locked by FRONT on WS3"});
        QCOMPARE(recorder.Last().type, mtError);
        // A new lab cannot be stored without a number, so the result leaves no row and no task.
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 0);
        QCOMPARE(lab.Rows(*lab.Form->Task).size(), 0);
    }

    void labNumbersAcrossWorkstations()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Here the pause is a real one: both processes want the lock again and again, and each has
        // to give the other time to finish.
        SetLockRetryWait([](int) { QThread::msleep(200); });
        auto child = lab.Practice->Engine().StartChild(QStringLiteral("store"),
                                                       QStringLiteral("LAB on WS2"));
        QVERIFY(child);
        THL7Utility utility;
        utility.OpenTables();
        // The child has opened its tables and waits for this line. Sending it only now, with the
        // tables open here too, makes the two series of stores overlap.
        child->write("GO\n");
        child->waitForBytesWritten(5000);
        const TLabResultList results = Results(THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        for (int n = 0; n < ChildStores; ++n) {
            // A number of its own for each store, with a different prefix in the child, so no
            // result finds an earlier row and every one needs a new lab number.
            results.front()->PlacerNumber = QStringLiteral("W1-%1").arg(n);
            utility.StoreLab(*results.front(), QStringLiteral("P"), QStringLiteral("CONN1"),
                             QStringLiteral("DEFREV"), QStringLiteral("LABCO"));
        }
        QVERIFY(child->waitForFinished(120000));
        QCOMPARE(child->exitCode(), 0);
        const QList<QVariantMap> rows = lab.Rows(*lab.Form->Labs);
        QCOMPARE(rows.size(), 2 * ChildStores);
        QSet<QString> numbers;
        for (const QVariantMap &row : rows)
            numbers.insert(row.value("LAB").toString());
        // The set drops duplicates. With 15 stores on each side, 30 entries mean that no number
        // was given out twice.
        QCOMPARE(numbers.size(), 2 * ChildStores);
        // Numbering starts at 1, so thirty labs numbered without a gap end at 30.
        QVERIFY(numbers.contains(QString::number(2 * ChildStores)));
    }

    void lockRowIsSeeded()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        QStringList descs;
        // Starting the practice puts these rows in. "Bill Number" has eleven characters and loses
        // its last, while "Lab Number" has exactly ten and stays as it is.
        for (const QVariantMap &row : lab.Rows(*lab.Form->MultiUserLocks))
            descs << row.value("DESC").toString();
        // DESC holds ten characters.
        QCOMPARE(descs, (QStringList{"Bill Numbe", "Lab Number", "Visit No"}));
    }

    void connectionCodes_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("code");
        // The first four letters in capitals, VALL, then a number of six digits that starts at
        // 010000 for station 1.
        QTest::newRow("first for a lab") << 1 << QStringList{} << "Valley Lab" << "VALL010000";
        // The number goes one up from the code already there, from 010000 to 010001, behind the
        // same four letters.
        QTest::newRow("second for that lab")
            << 1 << QStringList{"VALL010000"} << "Valley Lab" << "VALL010001";
        // Fewer than four letters are filled up with zeros on the right: LC becomes LC00.
        QTest::newRow("short text padded") << 1 << QStringList{} << "LC" << "LC00010000";
        QTest::newRow("empty text") << 1 << QStringList{} << "" << "0000010000";
        // The existing code consists of digits only, so it is read as the number 10000. The next
        // is 10001, written with six digits and without the four characters in front.
        QTest::newRow("after a code that reads as a number")
            << 1 << QStringList{"0000010000"} << "" << "010001";
        // 000123 leads to 000124. Station 0 puts two zeros in front of it, and station 3 in the
        // next row leaves it at six digits; neither uses the facility's text.
        QTest::newRow("station 0 prefixes") << 0 << QStringList{"000123"} << "x" << "00000124";
        QTest::newRow("station 3 does not") << 3 << QStringList{"000123"} << "x" << "000124";
    }
    void connectionCodes()
    {
        QFETCH(int, station);
        QFETCH(QStringList, existing);
        QFETCH(QString, facility);
        QFETCH(QString, code);
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        TTable cursor;
        CloneTableSettings(cursor, *lab.Form->LabConnection);
        cursor.Open();
        // The practice starts with a connection of its own, whose code would influence the next
        // one. Deleting moves the cursor, so each round goes back to the first row.
        while (!cursor.IsEmpty()) {
            cursor.First();
            cursor.Delete();
        }
        lab.SetFirm({{"DS_SYNC_ID", station}});
        for (const QString &used : existing)
            lab.Add(*lab.Form->LabConnection, {{"CODE", used}});
        QCOMPARE(NewConnectionCode(facility), code);
    }

public:
    // Used by the test and by the child process, so both sides store the same number of results
    // and the expected total is twice this. It is public because RunChild lies outside the class.
    static constexpr int ChildStores = 15;
};

// The test program doubles as the other workstation: started with --child it holds a row in
// edit ("hold"), or runs a start-up and stores lab results when told to go ("store").
int RunChild()
{
    try {
        const QString mode = qEnvironmentVariable("QUIL_CHILD_MODE");
        const TConnectionParams params = TEngineFixture::ChildParams();
        // Holding a row needs only the connection parameters, so this mode leaves before the
        // start-up of a whole practice.
        if (mode == u"hold")
            return HoldChildRow();
        // A new process shares none of its parent's globals, so the program values and folders are
        // set up here before the data module starts.
        ResetProgramValues();
        ProgramFolder = TestDefaultsDir() + u'/';
        QTemporaryDir pgRoot;
        // With SQLite the child must use the parent's data folder. With the other engine it gets
        // an empty folder of its own.
        DataRoot = (params.Kind == TConnectionParams::Engine::Sqlite ? params.DataRoot
                                                                     : pgRoot.path())
                   + u'/';
        TFakeFileFormHost host;
        TFileForm form(&host);
        form.SetConnectionParams(params);
        form.FileFormCreate(TFileFormSender::ProgramStart);
        // Exit code 4 tells a refused start-up apart from an exception, which ends with 2. The
        // parent expects 0.
        if (form.Aborted)
            return 4;
        SetLockRetryWait([](int) { QThread::msleep(200); });
        THL7Utility utility;
        utility.OpenTables();
        const TLabResultList results =
            Results(THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        // endl flushes the line. Left in the buffer of a pipe, it would not reach the parent while
        // this process waits for its answer.
        std::cout << "READY" << std::endl;
        std::string go;
        // Waits for the parent's GO. Everything slow, such as opening the tables and parsing the
        // message, is done before this point.
        std::getline(std::cin, go);
        for (int n = 0; n < TstLabImport::ChildStores; ++n) {
            results.front()->PlacerNumber = QStringLiteral("W2-%1").arg(n);
            utility.StoreLab(*results.front(), QStringLiteral("P"), QStringLiteral("CONN1"),
                             QStringLiteral("DEFREV"), QStringLiteral("LABCO"));
        }
    } catch (const EDatabaseError &error) {
        // The text goes to the error stream, because standard output carries the READY line for
        // the parent.
        std::cerr << error.Message().toStdString() << std::endl;
        return 2;
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // Checked before QTest sees the arguments, since it does not know --child and would refuse it.
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return RunChild();
    }
    // Has to exist before the tests run, and outlives the test object because it is created first.
    QApplication app(argc, argv);
    TstLabImport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_labimport.moc"
