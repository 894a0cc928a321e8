/*
 * Checks the electronic claim output from bill to file: a test adds bills to the practice tables,
 * runs the claims, then reads the written file back and compares its records by position.
 * Practice, dentist, payers and patients are set up once and shared, while bills, their lines,
 * batches and bill history are cleared before each test. The settings with facility code and
 * folder are shared too, so a test that changes them must put them back. Some tests skip the file
 * and call the field rules, the record builders or the run itself directly.
 */
#include "../data/fixturehelpers.h"
#include "../reports/reportfixture.h"

#include "claims/claimrun.h"
#include "claims/claimsforms.h"
#include "claims/insurance.h"
#include "claims/medeclaimfile.h"
#include "claims/printinsuranceform.h"
#include "fakeclaimprompts.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/messagedlg.h"
#include "framework/messagerecorder.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed clock for the run, so that nothing in the output depends on the day or time the test is
// run.
QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5));
}

// The text at a position counted from 1.
QString At(const QString &record, int position, int width)
{
    // Positions count from 1 and QString from 0, so position 30 with width 2 reads indexes 29 and
    // 30. On a record that is too short mid() gives fewer characters, so the comparison fails
    // without a read past the end.
    return record.mid(position - 1, width);
}

} // namespace

// Qt Test runs the private slots as tests, with initTestCase once at the start, init before each
// test and each data row, and cleanupTestCase once at the end. The helpers stand outside the slots
// section so that they are not taken for tests.
class TstMedEClaims : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    QTemporaryDir m_folder;
    // Prepare hands this to the run through a function, so a test can change it up to the moment
    // the run asks for it.
    TMedESettings m_settings;

    // Adds a bill for patient P1 with one payer, INSA, and then its lines. The defaults describe a
    // pending, unprinted bill, so a test names just the fields it is about.
    static void AddBill(qint64 number, const QVariantMap &fields, const QList<QVariantMap> &lines)
    {
        QVariantMap row{{"INVOICE", number}, {"PATIENT", "P1"}, {"EMPLOYEE", "DR1"},
                        {"CLIENTTYPE", "P"}, {"CLIENT", "P1"}, {"DATE", QDate(2024, 2, 1)},
                        {"PENDING", "Y"}, {"PRINT_FLAG", "N"}, {"INS1_CODE", "INSA"},
                        {"INS1_BILL", true}, {"INS1_GUAR", "P1"}, {"INS1_ID", "POL1"},
                        {"INS1_GREL", "S"}};
        // Inserting a map replaces values under equal keys, so the caller's fields win over the
        // defaults. This has to come after the defaults are filled in.
        row.insert(fields);
        AddThroughOwnCursor(*FileForm->Invoice, row);
        int item = 0;
        // Each line is taken by value because the keys below are added to it while the caller's
        // list is const.
        for (QVariantMap line : lines) {
            line.insert(QStringLiteral("INVOICE"), number);
            line.insert(QStringLiteral("ITEM"), ++item);
            // D1110 is the code that initTestCase enters in the code and fee tables, so a line
            // without a code of its own still finds its rows there.
            if (!line.contains(QStringLiteral("CODE")))
                line.insert(QStringLiteral("CODE"), QStringLiteral("D1110"));
            if (!line.contains(QStringLiteral("DATE")))
                line.insert(QStringLiteral("DATE"), QDate(2024, 2, 1));
            AddThroughOwnCursor(*FileForm->Tran, line);
        }
    }

    // Sets up an electronic dental run that needs no user: fixed clock, fixed batch number and no
    // printer dialog. The form code must match the report header row added in initTestCase.
    void Prepare(TClaimRun &run)
    {
        run.Options.MedEAmerica = true;
        run.Options.DentalMode = true;
        run.Options.FormCode = QStringLiteral("T_DENTAL");
        run.BatchNumber = 7;
        run.Engine.Clock = PinnedNow;
        run.MedESettingsSource = [this] { return m_settings; };
        run.PrepareReport = [](TInsurance &report) { report.NoPrinterDialog = true; };
    }

    // The caller's recorder takes the run's messages.
    QStringList RunFile(TMessageRecorder &)
    {
        TClaimRun run;
        Prepare(run);
        ShowClaimRun(run);
        // An empty list stands for no file name or a file that cannot be opened; tests that expect
        // records then fail on the count.
        if (m_settings.FileName().isEmpty())
            return {};
        QFile file(m_settings.FileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Latin-1 turns each byte into one character, so the size of a record is also its length
        // in bytes in the file.
        const QString text = QString::fromLatin1(file.readAll());
        // Every record, the last one too, must end in CR LF. Without it the text returned here
        // takes the place of the records and shows up in the failed comparison. With it, the last
        // pair is cut off before the split, which would otherwise give an extra empty record.
        if (!text.endsWith(QStringLiteral("\r\n")))
            return {QStringLiteral("no CR LF at the end")};
        return text.chopped(2).split(QStringLiteral("\r\n"));
    }

    // For tests that do not look at the messages; the recorder still has to exist while the run is
    // going on.
    QStringList RunFile()
    {
        TMessageRecorder messages;
        return RunFile(messages);
    }

    // Looks the bill up by its number after the run. A null field reads as empty text, which is
    // how the tests recognise a payer status that was not set.
    static QString BillText(qint64 number, const char *field)
    {
        return KeyedRow(*FileForm->Invoice, QStringLiteral("INVOICE"), {number})
            .value(QLatin1String(field))
            .toString();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // Start returns the reason when the practice cannot be opened; a skip here skips all the
        // tests.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        DentalMode = true;
        m_settings = {QStringLiteral("FAC01"), m_folder.path()};
        RegisterClaimForms();
        TFileForm &f = *FileForm;
        f.Firm->Edit();
        f.Firm->FieldByName(QStringLiteral("ADDRESS1")).SetValue(QStringLiteral("1 Lake Rd"));
        f.Firm->FieldByName(QStringLiteral("CITY")).SetValue(QStringLiteral("Lakeside"));
        f.Firm->FieldByName(QStringLiteral("STATE")).SetValue(QStringLiteral("MI"));
        f.Firm->FieldByName(QStringLiteral("ZIP")).SetValue(QStringLiteral("49000"));
        f.Firm->FieldByName(QStringLiteral("PHONE")).SetValue(QStringLiteral("(555)123-0000"));
        f.Firm->Post();
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR1"}, {"FIRSTNAME", "Dan"},
                                          {"LASTNAME", "Doe"}, {"LICENSE", "LIC9"},
                                          {"TAX_ID", "12-345"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "D1110"}, {"DESC", "Prophylaxis"},
                                      {"CODE_TYPE", "CH"}});
        // The code is entered in lower case with blanks around it, while the service record is
        // expected to hold D1110.
        AddThroughOwnCursor(*f.FeeDetail, {{"BILL_CODE", "D1110"}, {"FEE_CODE", "0"},
                                           {"ADA_CODE", " d1110 "}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "INSA"}, {"TYPE", "I"}, {"COMPANY", "Insurer A"},
                                         {"CITY", "Troy"}, {"STATE", "MI"}, {"ZIP", "48000"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "INSB"}, {"TYPE", "I"}, {"COMPANY", "Insurer B"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "SCH"}, {"COMPANY", "Elm School"},
                                         {"CITY", "Troy"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "EMP"}, {"COMPANY", "Acme"}, {"CITY", "Flint"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Ann"},
                                         {"LASTNAME", "Smith"}, {"SEX", "F"},
                                         {"BIRTHDATE", QDate(1980, 9, 5)}, {"SCHOOL", "SCH"},
                                         {"FULL_TIME", true}, {"SIG_INFO", true},
                                         {"PHONE", "(555) 123-4567"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P2"}, {"FIRSTNAME", "Bob"},
                                         {"LASTNAME", "Smith"}, {"SEX", "M"},
                                         {"EMPLOYER", "EMP"}});
        // The form allows two lines, but that limit must not split the electronic file:
        // longClaimContinues expects 99 service records in one claim.
        AddThroughOwnCursor(*f.ReportHeader,
                            {{"CODE", "T_DENTAL"}, {"TYPE", "S"}, {"DESC", "Dental"},
                             {"FORMDATA", "[FORMOPTIONS]\nMAXLINES=2\n[END\n[PATIENTINFORMATION]\n"
                                          "[\"PRINTED\",0,0,2,,0];\n[END\n"}});
    }

    // Runs before each data row as well, so the relation rows can all use bill 3101, and two tests
    // can both use 3401. Patients, contacts and codes stay.
    void init()
    {
        for (TTable *table : {FileForm->Invoice, FileForm->Tran, FileForm->Batch,
                              FileForm->BillHistory})
            ClearRows(*table);
    }

    void cleanupTestCase()
    {
        DentalMode = false;
        // Objects waiting for deferred deletion are destroyed here, while the practice is still
        // running, and not after Stop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    void fieldRules_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        // Brackets, blank and hyphen are dropped, and the ten digits left are set to the right in
        // a field of 11.
        QTest::newRow("phone") << TMedEClaimFile::Phone(QStringLiteral("(555) 123-4567"))
                               << " 5551234567";
        // Between quotes the characters are kept, quotes included, while the hyphen outside is
        // dropped: five blanks, five quoted characters and the 2 make 11.
        QTest::newRow("phone quoted") << TMedEClaimFile::Phone(QStringLiteral("\"(1)\"-2"))
                                      << "     \"(1)\"2";
        QTest::newRow("12.50") << TMedEClaimFile::Cents(TMoney::FromCents(1250)) << "001250";
        QTest::newRow("0") << TMedEClaimFile::Cents(TMoney()) << "000000";
        QTest::newRow("half even down") << TMedEClaimFile::Cents(TMoney::FromUnits(125))
                                        << "000001";
        QTest::newRow("half even up") << TMedEClaimFile::Cents(TMoney::FromUnits(150))
                                      << "000002";
        // 999999 cents is the largest amount that fits six digits. One cent more, like a negative
        // amount, gives empty text, not a cut number.
        QTest::newRow("9999.99") << TMedEClaimFile::Cents(TMoney::FromCents(999999)) << "999999";
        QTest::newRow("10000.00") << TMedEClaimFile::Cents(TMoney::FromCents(1000000)) << "";
        QTest::newRow("negative") << TMedEClaimFile::Cents(TMoney::FromCents(-1)) << "";
        QTest::newRow("left cut") << TMedEClaimFile::Left(QStringLiteral("abcdef"), 3) << "abc";
        QTest::newRow("right pad") << TMedEClaimFile::Right(QStringLiteral("ab"), 4) << "  ab";
    }

    void fieldRules()
    {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    // A claim with one payer: the records in their order and lengths, and their fields.
    void singlePayerClaim()
    {
        // The first line has a tooth area in small letters and a line break in its notes; the
        // second has a zero amount, a tooth number and notes of nothing but white space.
        AddBill(3001, {{"ORTHO_MOS", 123}, {"LOCATION", "H"}},
                {{{"EXTENDED", "12.50"}, {"TOOTH", "ur"}, {"SURFACE", "MO"},
                  {"NOTES", "left\r\nside"}},
                 {{"EXTENDED", "0"}, {"TOOTH", "3"}, {"NOTES", " \r\n "}}});
        TMessageRecorder messages;
        const QStringList records = RunFile(messages);
        QCOMPARE(messages.Count(), 0);
        QList<int> lengths;
        QString types;
        for (const QString &record : records) {
            lengths << int(record.size());
            types += record.at(0);
        }
        // The first character is the record type: two 5 records for practice and dentist, then
        // patient, insured, claim and one 4 for each line.
        QCOMPARE(types, QStringLiteral("5512344"));
        QCOMPARE(lengths, (QList<int>{170, 170, 198, 420, 233, 72, 72}));
        const QString practice = records[0], dentist = records[1], patient = records[2],
                      insured = records[3], claim = records[4], first = records[5],
                      second = records[6];
        QCOMPARE(At(practice, 2, 46).trimmed(), QStringLiteral("Lakeside Family Practice"));
        QCOMPARE(At(practice, 159, 8), QStringLiteral("FAC01   "));
        QCOMPARE(At(practice, 169, 2), QStringLiteral("10"));
        QCOMPARE(At(dentist, 2, 46).trimmed(), QStringLiteral("Dan  Doe"));
        QCOMPARE(At(dentist, 119, 15).trimmed(), QStringLiteral("LIC9"));
        // "Elm School, Troy" cut at 13 characters.
        QCOMPARE(At(patient, 37, 13), QStringLiteral("Elm School, T"));
        QCOMPARE(At(patient, 50, 1), QStringLiteral("U"));
        QCOMPARE(At(patient, 138, 11), QStringLiteral(" 5551234567"));
        QCOMPARE(At(patient, 150, 1), QStringLiteral("F"));
        // N because the bill has no second payer; relationsAndOtherPayer expects Y here.
        QCOMPARE(At(patient, 192, 1), QStringLiteral("N"));
        QCOMPARE(At(patient, 195, 4), QStringLiteral("XX  "));
        QCOMPARE(At(insured, 1, 3), QStringLiteral("21F"));
        QCOMPARE(At(insured, 13, 17).trimmed(), QStringLiteral("POL1"));
        QCOMPARE(At(insured, 105, 25).trimmed(), QStringLiteral("Troy, MI 48000"));
        QCOMPARE(At(insured, 205, 6), QStringLiteral("FYN02Y"));
        // P1 has no employer, so these 99 positions stay blank but are still written to keep the
        // record at 420.
        QCOMPARE(At(insured, 311, 99), QString(99, u' '));
        QCOMPARE(At(claim, 119, 2), QStringLiteral("12"));
        QCOMPARE(At(claim, 147, 3), QStringLiteral("D01"));
        QCOMPARE(At(first, 1, 29), QStringLiteral("401IH  MO   020124D1110001250"));
        // A tooth area goes here in capitals. The tooth number 3 of the second line goes to
        // position 7 instead, and leaves these two blank.
        QCOMPARE(At(first, 30, 2), QStringLiteral("UR"));
        // CR and LF each become a blank, hence two between the words; a line break left in the
        // notes would split the record.
        QCOMPARE(At(first, 48, 25), QStringLiteral("left  side").leftJustified(25));
        QCOMPARE(At(second, 1, 8), QStringLiteral("402IH 3 "));
        QCOMPARE(At(second, 24, 8), QStringLiteral("000000  "));
        QCOMPARE(At(second, 48, 25), QString(25, u' '));
        // Billed without a question, as an electronic run.
        QCOMPARE(BillText(3001, "INS1_STAT"), QStringLiteral("S"));

        // A second run makes the file anew.
        AddBill(3002, {}, {{{"EXTENDED", "1.00"}}});
        const QStringList again = RunFile();
        // Two 5 records and one each of 1, 2, 3 and 4. Bill 3001 was billed by the first run and
        // must not come back.
        QCOMPARE(again.size(), 6);
        QVERIFY(!again.join(QString()).contains(QStringLiteral("001250")));
    }

    // Relation codes of the insured, and the second payer's record.
    void relationsAndOtherPayer_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("code");
        QTest::newRow("M") << "M" << "01";
        QTest::newRow("S") << "S" << "02";
        QTest::newRow("P") << "P" << "03";
        QTest::newRow("O") << "O" << "04";
        // A relation outside the four known ones gives two blanks, so the fields after it keep
        // their positions.
        QTest::newRow("X") << "X" << "  ";
    }

    void relationsAndOtherPayer()
    {
        QFETCH(QString, relation);
        QFETCH(QString, code);
        // Only the first payer's relation varies. The second payer is insured through P2, whose
        // name and employer must appear in the second insured record.
        AddBill(3101, {{"INS1_GREL", relation}, {"INS2_CODE", "INSB"}, {"INS2_GUAR", "P2"},
                       {"INS2_GREL", "M"}},
                {{{"EXTENDED", "5.00"}}});
        const QStringList records = RunFile();
        QCOMPARE(records.size(), 7);
        QCOMPARE(At(records[2], 192, 1), QStringLiteral("Y"));
        QCOMPARE(At(records[3], 1, 2), QStringLiteral("21"));
        QCOMPARE(At(records[3], 208, 2), code);
        QCOMPARE(At(records[4], 1, 2), QStringLiteral("22"));
        QCOMPARE(At(records[4], 172, 20).trimmed(), QStringLiteral("Smith"));
        QCOMPARE(At(records[4], 311, 25).trimmed(), QStringLiteral("Acme"));
        QCOMPARE(records[4].size(), 420);
    }

    // A claim of more than 99 lines goes on in a further claim numbered from 01.
    void longClaimContinues()
    {
        QList<QVariantMap> lines;
        // One line more than a claim can hold, since the line number has two digits.
        for (int n = 0; n < 100; ++n)
            lines << QVariantMap{{"EXTENDED", "1.00"}};
        AddBill(3201, {}, lines);
        const QStringList records = RunFile();
        QString types;
        for (const QString &record : records)
            types += record.at(0);
        // The further claim has its own patient, insured and claim records, but one 5 record in
        // front where the file starts with two.
        QCOMPARE(types, QStringLiteral("55123") + QString(99, u'4') + QStringLiteral("51234"));
        // Indexes 0 to 4 are the leading records and 5 to 103 the 99 lines. Four more leading
        // records follow, so the hundredth line is at 108.
        QCOMPARE(At(records[103], 2, 2), QStringLiteral("99"));
        QCOMPARE(At(records[108], 2, 2), QStringLiteral("01"));
    }

    // An amount the service record cannot hold leaves its claim out and its bill pending;
    // the other claims are written.
    void amountOutOfRange()
    {
        // The first line of 3301 would fit, but one bad line keeps out the whole claim. Bill 3303
        // tests the negative side, and 3302 between them must still be written.
        AddBill(3301, {}, {{{"EXTENDED", "1.00"}}, {{"EXTENDED", "10000.00"}}});
        AddBill(3302, {}, {{{"EXTENDED", "2.00"}}});
        AddBill(3303, {}, {{{"EXTENDED", "-1.00"}}});
        TMessageRecorder messages;
        const QStringList records = RunFile(messages);
        // Just the six records of bill 3302; the lengths checked next show that no partial record
        // was left behind.
        QCOMPARE(records.size(), 6);
        for (const QString &record : records)
            QVERIFY(record.size() == 170 || record.size() == 198 || record.size() == 420
                    || record.size() == 233 || record.size() == 72);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Claims not written, amount out of range: 3301, 3303"));
        QCOMPARE(BillText(3302, "INS1_STAT"), QStringLiteral("S"));
        QVERIFY(BillText(3301, "INS1_STAT").isEmpty());
        QCOMPARE(BillText(3301, "PRINT_FLAG"), QStringLiteral("N"));
    }

    // The run alone, with no window and no message seam, reports the claims it left out.
    void amountOutOfRangeReported()
    {
        AddBill(3401, {}, {{{"EXTENDED", "10000.00"}}});
        AddBill(3402, {}, {{{"EXTENDED", "2.00"}}});
        TClaimRun run;
        Prepare(run);
        TFakeClaimPrompts prompts;
        // Calls the run directly, without ShowClaimRun, so the outcome has to be read from the
        // report and the fake prompts show whether anything was asked.
        const TClaimRunReport report = run.ProcessClaims(prompts);
        const QString rejected = QStringLiteral("Claims not written, amount out of range: 3401");
        QCOMPARE(report.AmountRejected, QList<qint64>{3401});
        QCOMPARE(report.AmountRejectedText, rejected);
        QCOMPARE(report.Errors, QStringList{rejected});
        QCOMPARE(report.Notes.size(), 1);
        QCOMPARE(report.End, TClaimRunEnd::Closed);
        QCOMPARE(report.ClaimsWritten, 1);
        QVERIFY(report.Written && report.Billed);
        QVERIFY(prompts.Asked.isEmpty());
        QCOMPARE(BillText(3402, "INS1_STAT"), QStringLiteral("S"));
        QVERIFY(BillText(3401, "INS1_STAT").isEmpty());
        QCOMPARE(BillText(3401, "PENDING"), QStringLiteral("Y"));
    }

    // An estimate has no service dates, and its patient record says so at its end.
    void estimateRecords()
    {
        AddBill(3501, {}, {{{"EXTENDED", "3.00"}}});
        // Separate tables with the settings of the shared ones, so that finding rows here does not
        // move the shared cursors.
        TTable patient, line;
        CloneTableSettings(patient, *FileForm->Patient);
        CloneTableSettings(line, *FileForm->Tran);
        patient.Open();
        line.Open();
        // The record builders get pointers to the tables, so both must stand on the wanted row
        // before a record is built.
        QVERIFY(patient.Locate(QStringLiteral("CODE"), {QStringLiteral("P1")}));
        QVERIFY(line.Locate(QStringLiteral("INVOICE"), {3501}));
        TMedEClaimRows rows;
        rows.Patient = &patient;
        rows.Line = &line;
        rows.Estimate = true;
        TMedEClaimFile file;
        const QString record = file.PatientRecord(rows);
        QCOMPARE(record.size(), TMedEClaimFile::PatientLength);
        // An ordinary claim ends in "X  " at these three positions, so the mark moves from
        // position 196 to 197.
        QCOMPARE(record.right(3), QStringLiteral(" X "));
        const QString service = file.ServiceRecord(rows, 1);
        QCOMPARE(service.size(), TMedEClaimFile::ServiceLength);
        // Zeros take the place of the service date although the line has one; the amount of 3.00
        // is still written, as 000300.
        QCOMPARE(At(service, 13, 6), QStringLiteral("000000"));
        QCOMPARE(At(service, 24, 6), QStringLiteral("000300"));
    }

    void facilityMissing()
    {
        AddBill(3401, {}, {{{"EXTENDED", "1.00"}}});
        const TMedESettings kept = m_settings;
        QTemporaryDir empty;
        // The folder is valid, so the empty facility code is the one thing that can stop the run.
        m_settings = {QString(), empty.path()};
        TMessageRecorder messages;
        RunFile(messages);
        // Put back before the checks, because a failed QCOMPARE leaves the function at once and
        // later tests would run without a facility code.
        m_settings = kept;
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("MedE America error - facility code not found."));
        // The run has to stop before it creates a file, and the bill stays unbilled.
        QVERIFY(QDir(empty.path()).isEmpty());
        QVERIFY(BillText(3401, "INS1_STAT").isEmpty());
    }
};

QTEST_MAIN(TstMedEClaims)
#include "tst_medeclaims.moc"
