/*
 * Tests the patient CSV export and the window that starts it, against one practice data set shared
 * by the whole class. Each test begins with five of its tables emptied, adds rows through cursors
 * of its own, then runs the export directly or by clicking the window's OK. The written file is
 * checked as raw text and, in one test, also as records parsed by Python, so that the quoting is
 * judged by a second reader.
 */
#include "../data/practicefixture.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "exchange/patientcsvexport.h"
#include "exchange/pdaportform.h"
#include "framework/messagerecorder.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads in binary mode so the \r\n line ends the tests look for reach them unchanged. A file that
// cannot be opened gives the same empty string as an empty file.
QString ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Deletes the rows through a second cursor with the shared table's settings, so the form's own
// table object is not the one being moved. The loop has no Next because it relies on Delete
// bringing the following row under the cursor; adding one would skip rows.
void Empty(TTable &shared)
{
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    cursor.First();
    while (!cursor.Eof())
        cursor.Delete();
}

// The file's records as Python's csv module reads them, one list of values per record;
// empty when python3 is not there.
QList<QStringList> PythonCsv(const QString &path)
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        return {};
    QProcess python;
    // newline='' keeps Python from translating the \r\n inside quoted values, and JSON carries
    // those values back with their line breaks intact.
    python.start("python3",
                 {"-c", "import csv,json,sys\n"
                        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                        "print(json.dumps(rows))",
                  path});
    python.waitForFinished();
    // Output that is not valid JSON, as after a Python error, parses to an empty array, so a
    // failed read gives an empty list just like a missing python3.
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QList<QStringList> records;
    for (const QJsonValue &row : rows) {
        QStringList values;
        for (const QJsonValue &value : row.toArray())
            values << value.toString();
        records << values;
    }
    return records;
}

} // namespace

class TstPatientCsv : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
    }

    void cleanupTestCase()
    {
        m_form.reset();
        m_fixture.reset();
    }

    // Qt Test calls this before each test function and before each data row as well, so patients
    // A1 and A2 added for one row of filterRows are gone before the next adds them again.
    void init()
    {
        for (TTable *table : {m_form->Patient, m_form->Problem, m_form->Medication,
                              m_form->Contact, m_form->Diagnosis})
            Empty(*table);
    }

    void linesOfPatients()
    {
        // Code 0 must stay out of the file: three patients are added here, yet Export is expected
        // to count 2.
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "0"}, {"LASTNAME", "Nobody"}});
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "1042"}, {"LASTNAME", "Smith"}});
        AddThroughOwnCursor(*m_form->Patient,
                            {{"CODE", "2000"}, {"LASTNAME", "O\"Hara"}, {"FIRSTNAME", "Ann"},
                             {"BIRTHDATE", QDate(2006, 4, 15)}, {"PHARMACY", "RX1"},
                             {"INS1_CODE", "BC"}, {"DIAG1", "J45"}, {"EMAIL", "a@b.c"}});
        AddThroughOwnCursor(*m_form->Contact,
                            {{"CODE", "RX1"}, {"COMPANY", "Corner Drug"}, {"PHONE", "555"}});
        AddThroughOwnCursor(*m_form->Contact,
                            {{"CODE", "BC"}, {"COMPANY", "Blue"}, {"PHONE", "800"}});
        AddThroughOwnCursor(*m_form->Diagnosis, {{"CODE", "J45"}, {"DESC", "Asthma"}});
        AddThroughOwnCursor(*m_form->Problem,
                            {{"TYPE", "P"}, {"PATIENT", "2000"}, {"DESC", "Asthma"},
                             {"CRITICAL", "Y"}, {"DATE", QDate(2020, 1, 2)}});
        AddThroughOwnCursor(*m_form->Problem, {{"TYPE", "P"}, {"PATIENT", "2000"},
                                               {"DESC", "Gone"},
                                               {"RESOLVED", QDate(2021, 1, 1)}});
        // 20001 begins with 2000, so matching patients by prefix instead of the whole code would
        // put this problem in the wrong notes.
        AddThroughOwnCursor(*m_form->Problem,
                            {{"TYPE", "P"}, {"PATIENT", "20001"}, {"DESC", "Not hers"}});
        // No medication with this code is set up here, and the notes are expected to show the code
        // itself.
        AddThroughOwnCursor(*m_form->Medication, {{"PATIENT", "2000"}, {"CHRONIC", "Y"},
                                                  {"MED_CODE", "NOLOOK"},
                                                  {"START_DATE", QDate(2019, 5, 6)}});

        TPatientCsvExport run;
        run.Options = {true, true, true, true, true};
        const QString path = m_files.filePath("patients.csv");
        QCOMPARE(run.Export(path), 2);
        const QString text = ReadFile(path);
        QVERIFY(text.startsWith(TPatientCsvExport::Header + "\r\n"));
        QCOMPARE(TPatientCsvExport::Header,
                 "Last Name,First Name,Middle,Home Phone,Mobile Phone,Business Phone,E-mail "
                 "Address,Home Street,Home Street 2,Home City,Home State,Home Postal "
                 "Code,Birthday,Notes");
        // Empty fields are written as quoted empty strings, and the notes end with a line break
        // inside the quotes, so one record spans two lines of text.
        QVERIFY(text.contains("\r\n\"Smith (1042)\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
                              "\"\",\"\",\"\",\"\",\"Chart: 1042\r\n\"\r\n"));
        QVERIFY(!text.contains("Nobody"));

        const QList<QStringList> records = PythonCsv(path);
        QVERIFY2(!records.isEmpty(), "python3 (on the install list) did not read the file back");
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[1].size(), 14);
        QCOMPARE(records[1][0], "Smith (1042)");
        const QStringList hers = records[2];
        QCOMPARE(hers[0], "O\"Hara (2000)");
        QCOMPARE(hers[12], "2006-04-15");
        // Index 13 is the last of the 14 columns, Notes. Contact RX1 fills the pharmacy lines, BC
        // the insurance lines and J45 the diagnosis, each found by the code stored with the
        // patient. The problem with a RESOLVED date is left out.
        QCOMPARE(hers[13], "Chart: 2000\r\n\r\nPharmacy: Corner Drug\r\nPhone: 555\r\n"
                           "\r\nPrimary Insurance: Blue\r\nPhone: 800\r\n"
                           "\r\nPermanent Diagonsis:\r\nAsthma (J45)\r\n"
                           "\r\nProblem List:\r\n    Asthma - Date of Onset: 2020-01-02 "
                           "(Critical)\r\n"
                           "\r\nChronic Medications:\r\nNOLOOK - Start Date: 2019-05-06\r\n");
    }

    // The op numbers read from the cases: 0 is equal, 3 greater than, 4 contains and 5 whole word.
    // ANN as a whole word matches ANN MARIE but not ANNE, while contains matches both.
    void filterRows_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("exported");
        QTest::newRow("whole word") << "FIRSTNAME" << 5 << "ann" << QStringList{"A1"};
        QTest::newRow("contains") << "FIRSTNAME" << 4 << "ANN" << QStringList{"A1", "A2"};
        QTest::newRow("equal ignores case") << "FIRSTNAME" << 0 << "anne" << QStringList{"A2"};
        QTest::newRow("greater than") << "LASTNAME" << 3 << "b" << QStringList{"A2"};
        QTest::newRow("logical") << "SEND_EMAIL" << 0 << "Y" << QStringList{"A2"};
        QTest::newRow("birthday month and day") << "BIRTHDATE" << 0 << "04/15"
                                                << QStringList{"A1"};
        QTest::newRow("date after") << "BIRTHDATE" << 3 << "01/01/2010" << QStringList{"A2"};
        // The comparison must be numeric: for 10, the balance 5 is kept and 50 dropped, whereas as
        // text "5" would sort after "10".
        QTest::newRow("number") << "BALANCE" << 2 << "10" << QStringList{"A1"};
    }

    void filterRows()
    {
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QStringList, exported);
        AddThroughOwnCursor(*m_form->Patient,
                            {{"CODE", "A1"}, {"LASTNAME", "Adams"}, {"FIRSTNAME", "ANN MARIE"},
                             {"BIRTHDATE", QDate(2006, 4, 15)}, {"BALANCE", 5}});
        AddThroughOwnCursor(*m_form->Patient,
                            {{"CODE", "A2"}, {"LASTNAME", "Cole"}, {"FIRSTNAME", "ANNE"},
                             {"SEND_EMAIL", true}, {"BIRTHDATE", QDate(2012, 1, 1)},
                             {"BALANCE", 50}});
        TPatientCsvExport run;
        // The Provider row would exclude A2 if it were applied to patients, since it asks for CODE
        // A1; the cases that expect A2 show that it is not. Values are passed in upper case, so
        // ann arrives as ANN.
        run.Filters << TCsvFilterRow{"Provider", "CODE", 0, "A1"}
                    << TCsvFilterRow{"Patient", field, op, value.toUpper()};
        const QString path = m_files.filePath("filtered.csv");
        QCOMPARE(run.Export(path), exported.size());
        for (const char *code : {"A1", "A2"})
            QCOMPARE(ReadFile(path).contains(QStringLiteral("(%1)").arg(code)), exported.contains(code));
    }

    void windowCountsAndRefusesEmptyDestination()
    {
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "W1"}, {"LASTNAME", "One"}});
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "W2"}, {"LASTNAME", "Two"}});
        TMessageRecorder messages;
        TPDAPortForm form;
        form.PatientMode = true;
        form.CalendarMode = false;
        form.FormSetup();
        QCOMPARE(form.windowTitle(), "Export Patients to CVS File");
        QCOMPARE(form.EditDest->text(), "Patients.CSV");
        form.EditDest->clear();
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        QCOMPARE(messages.Last().text, "No file name selected as destination.");

        const QString path = m_files.filePath("window.csv");
        QTest::keyClicks(form.EditDest, path);
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        QCOMPARE(messages.Last().text, "2 records exported.");
        QVERIFY(ReadFile(path).contains("\"One (W1)\"") && ReadFile(path).contains("(W2)"));

        // Neither mode flag is set here, and the title shows that calendar mode is the default.
        TPDAPortForm calendar;
        calendar.FormSetup();
        QCOMPARE(calendar.windowTitle(), "Export Appointents to CVS File");
        messages.Clear();
        QTest::mouseClick(calendar.ButtonOK, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
    }

    // OK remembers the options per mode for the signed-on provider; the next window
    // of that mode starts with them, the other mode keeps its own.
    void optionsAreRememberedPerMode()
    {
        DefaultProvider = QStringLiteral("DR1");
        {
            // The block destroys the first window before the next is set up, so the box found
            // checked later can only come from what OK stored.
            TPDAPortForm calendar;
            calendar.FormSetup();
            QVERIFY(!calendar.CheckBoxNotes->isChecked());
            calendar.CheckBoxNotes->click();
            QTest::mouseClick(calendar.ButtonOK, Qt::LeftButton);
        }
        TPDAPortForm again;
        again.FormSetup();
        QVERIFY(again.CheckBoxNotes->isChecked());
        TPDAPortForm patients;
        patients.PatientMode = true;
        patients.CalendarMode = false;
        patients.FormSetup();
        QVERIFY(!patients.CheckBoxNotes->isChecked());
        DefaultProvider.clear();
    }
};

QTEST_MAIN(TstPatientCsv)
#include "tst_patientcsv.moc"
