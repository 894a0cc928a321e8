/*
 * Drives the immunization schedule loader, the code helpers and the due computation against a
 * practice database that each database test builds for itself. Such a test starts the practice,
 * adds vaccine and dose rows, loads them into the global schedule lists, adds patients and
 * immunization rows, runs a computation and compares the stored rows. The load has to follow the
 * schedule rows, because the computations work from the loaded lists. Row states are one-character
 * codes: 1 is given, 2 approved, 3 due, 4 pending and 5 freed for reuse. Several tests also check
 * the index, range or state in which the shared immunization table is left.
 */
#include "immunizationfixture.h"

#include "clinical/immunizationdue.h"
#include "clinical/immunizationschedule.h"
#include "data/engine/errors.h"
#include "framework/systemroutines.h"

#include <QTemporaryDir>
#include <QtTest>

// The loaded schedule, the dose-code helpers, the due computation and the dose numbering.
class TstImmunizationDue : public QObject
{
    Q_OBJECT

private:
    // One practice object serves all tests, so whatever a test starts in it has to be stopped
    // before the next one starts.
    TImmunizationPractice m_practice;

    // Keeps the patient's rows that are neither given (1) nor freed (5), in the order Rows returns
    // them. Approved rows (2) therefore stay in the result beside due (3) and pending (4) ones.
    QList<TImmRow> OpenRows(const QString &patient)
    {
        QList<TImmRow> rows;
        for (const TImmRow &row : m_practice.Rows(patient))
            if (row.Status != u"1" && row.Status != u"5")
                rows.append(row);
        return rows;
    }

private slots:
    // Qt Test calls this after each test function and after each data row, also when a check
    // failed. Some tests here never start the practice, so Stop has to cope with that too.
    void cleanup() { m_practice.Stop(); }

    void codeHelpers_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("dose");
        QTest::addColumn<QString>("base");
        QTest::newRow("one character") << "X" << 0 << "X";
        QTest::newRow("third dose") << "DTAP3" << 3 << "DTAP";
        // Just the last digit is read as the dose, while the base code drops both digits: HEPB10
        // gives dose 0 and base HEPB. Dose 0 therefore also stands for a code that has no number
        // at all.
        QTest::newRow("tenth dose reads as 0") << "HEPB10" << 0 << "HEPB";
        QTest::newRow("lower case") << "dtap3" << 3 << "DTAP";
        QTest::newRow("no dose number") << "MMR" << 0 << "MMR";
    }
    void codeHelpers()
    {
        QFETCH(QString, code);
        QFETCH(int, dose);
        QFETCH(QString, base);
        QCOMPARE(ImmunizationDoseNumber(code), dose);
        QCOMPARE(ImmunizationBaseCode(code), base);
    }

    void matchAndDescribe_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        // With the blank dropped and the case ignored, the text reads HEPB. HEP stands earlier in
        // the list and is a leading part of it, so HEP wins over the exact match.
        QTest::newRow("shorter code first") << "hep b" << "HEP";
        QTest::newRow("combined comes back whole") << "mmr+var" << "MMR+VAR";
        QTest::newRow("blanks dropped") << " m m r " << "MMR";
        QTest::newRow("nothing") << "xyz" << "";
    }
    void matchAndDescribe()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        // The schedule globals are filled by hand, which spares this test a database. The two
        // lists run in parallel by position, and the count is a separate variable that has to
        // agree with their length.
        ImmCodes = {"HEP", "HEPB", "MMR"};
        ImmDescs = {"Hepatitis", "Hepatitis B", "Measles"};
        ImmCodeCount = 3;
        QCOMPARE(MatchImmunizationCode(typed), code);
        QCOMPARE(ImmunizationDescription(QStringLiteral("HEPB")), QStringLiteral("Hepatitis B"));
        // A code without an entry comes back as its own description, so a caller still has
        // something to show.
        QCOMPARE(ImmunizationDescription(QStringLiteral("ZZZ9")), QStringLiteral("ZZZ9"));
        ClearImmunizationSchedule();
        // With the lists emptied, a plain code finds nothing. A combined code such as mmr+var
        // still comes back in capitals, which shows that it is not looked up in the lists.
        QCOMPARE(MatchImmunizationCode(typed), typed.contains(u'+') ? code : QString());
    }

    void readFileToString()
    {
        QTemporaryDir folder;
        const QString empty = folder.filePath(QStringLiteral("empty.txt"));
        QFile file(empty);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // An empty file gives an empty array and raises nothing, so callers can tell it from a
        // missing file, which raises an exception.
        QCOMPARE(ReadFileToString(empty), QByteArray());

        QFile text(folder.filePath(QStringLiteral("words.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // The length is passed because the text holds a zero byte, at which a plain C string would
        // end. It counts 5 + 2 + 4 + 1 + 5 = 17 bytes, and the line break must come back
        // untranslated as two of them.
        text.write("alpha\r\nbeta\0gamma", 17);
        text.close();
        QCOMPARE(ReadFileToString(text.fileName()), QByteArray("alpha\r\nbeta\0gamma", 17));

        try {
            ReadFileToString(folder.filePath(QStringLiteral("missing.txt")));
            // Reached when no exception was raised. QFAIL records the failure and returns from the
            // test, so a silent empty result cannot pass.
            QFAIL("a missing file must raise the open error");
        } catch (const EFileReadError &error) {
            QVERIFY(error.Message().contains(QStringLiteral("missing.txt")));
        }
    }

    void loadedScheduleAndDoseDates()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddVaccine("MMR", "Measles, Mumps, Rubella", "S", "B", true);
        m_practice.AddVaccine("LONGVACCIN", "Ten characters", "S", "F", false);
        m_practice.AddVaccine("FLU", "Influenza", "R", "", false);
        // The rows are added out of alphabetical order on purpose: the loaded list is expected
        // sorted by code, and the checks by position below depend on that.
        m_practice.AddDose("MMR", 1, "MMR #1", "Months", 12, 216);
        m_practice.AddDose("MMR", 2, "MMR #2", "Years", 4, 18, "S", "MMR1", 1, "Months");
        m_practice.AddDose("LONGVACCIN", 1, "Cut", "Months", 1, 2);
        m_practice.AddDose("FLU", 1, "Flu shot", "Months", 6, 1200, "N", "", 1, "Y");
        // This dose has no vaccine row. It is still loaded into VaccineRecords, with an empty
        // TYPE, but adds nothing to ImmCodes, which comes from the vaccine rows.
        m_practice.AddDose("GONE", 1, "No vaccine row", "Months", 1, 2);
        LoadImmunizationSchedule();

        QStringList codes;
        for (const TVaccineRecord &entry : std::as_const(VaccineRecords))
            codes << entry.CODE;
        // A ten-character code loses its dose number; a repeating vaccine keeps its own code.
        QCOMPARE(codes, QStringList({"FLU", "GONE", "LONGVACCIN", "MMR1", "MMR2"}));
        QCOMPARE(ImmCodes, QStringList({"FLU", "LONGVACCIN", "MMR"}));
        QCOMPARE(ImmCodeCount, 3);
        // Position 4 is MMR2 in the sorted list. The unit Years of its minimum age is kept as the
        // single letter Y, and its upper age of 18 lands in YOUNGER.
        const TVaccineRecord &second = VaccineRecords.at(4);
        QCOMPARE(second.DATE_FACT, QChar(u'Y'));
        QCOMPARE(second.BASIS, QChar(u'S'));
        QCOMPARE(second.BASE_CODE, QStringLiteral("MMR1"));
        QCOMPARE(int(second.YOUNGER), 18);
        // FLU was added with a blank sex and loads as B, so later comparisons need no separate
        // case for a blank. LONGVACCIN keeps its F.
        QCOMPARE(VaccineRecords.at(0).SEX, QChar(u'B'));
        QCOMPARE(VaccineRecords.at(2).SEX, QChar(u'F'));
        QVERIFY(VaccineRecords.at(1).TYPE.isEmpty());
        // The certificate flag is set on the vaccine but asked for by dose code: MMR2 is found,
        // while the bare MMR is not.
        QVERIFY(IsOnImmunizationCertificate("MMR2"));
        QVERIFY(!IsOnImmunizationCertificate("FLU"));
        QVERIFY(!IsOnImmunizationCertificate("MMR"));

        m_practice.AddGiven("P1", "MMR1", QDate(2024, 1, 10));
        m_practice.AddGiven("P1", "MMR2", QDate(2024, 4, 10));
        // Another patient whose code starts with this one's counts for nothing.
        m_practice.AddGiven("P10", "MMR3", QDate(2024, 6, 1));
        // A due row of the right patient and code that even carries a date. It must not count as a
        // dose, since its status is not 1.
        m_practice.AddImmunization({{"PATIENT", "P1"}, {"STATUS", "3"}, {"IMM_CODE", "MMR3"},
                                    {"DATE", QDate(2024, 7, 1)}});
        QCOMPARE(DateOfImmunizationDose("P1", "MMR2"), QDate(2024, 4, 10));
        // Two rows could wrongly answer here, the given MMR3 of P10 and the due MMR3 of P1. A null
        // date shows that both the patient and the status are checked.
        QCOMPARE(DateOfImmunizationDose("P1", "MMR3"), QDate());
        // A code without a dose number is answered with the date of MMR1, the earlier of the two
        // given doses.
        QCOMPARE(DateOfImmunizationDose("P1", "MMR"), QDate(2024, 1, 10));
        QCOMPARE(DateOfImmunizationDose("P1", "mmr1"), QDate(2024, 1, 10));
        // The lookup works on the shared table and must leave it on the STATUS index with no
        // range, or later readers would see just part of the rows.
        QCOMPARE(m_practice.Form().Immunization->IndexName(), QStringLiteral("STATUS"));
        QVERIFY(!m_practice.Form().Immunization->HasRange());
    }

    void dueComputation_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("givenTV1"); // invalid: not given
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("rows"); // "STATUS CODE yyyy-MM-dd due"
        // Born 2025-01-15, dose 1 falls due at two months, on 03-15. Dose 2 is projected two
        // months after that date, although dose 1 has not been given. Pending rows of a series
        // alone leave the result false.
        QTest::newRow("one month old: both pending")
            << QDate(2025, 2, 20) << QDate() << false
            << QStringList{"4 TV1 2025-03-15 0", "4 TV2 2025-05-15 0"};
        // Dose 1 was due on 03-15, which has passed, so it is dated today, 04-20. Dose 2 moves
        // along with it to 06-20 rather than staying at 05-15.
        QTest::newRow("dose 1 due today")
            << QDate(2025, 4, 20) << QDate() << true
            << QStringList{"3 TV1 2025-04-20 1", "4 TV2 2025-06-20 0"};
        // The real date of dose 1 replaces the projected one: 06-10 plus two months is 08-10. No
        // row is written for the dose already given.
        QTest::newRow("dose 1 given: dose 2 two months after it")
            << QDate(2025, 6, 20) << QDate(2025, 6, 10) << false
            << QStringList{"4 TV2 2025-08-10 0"};
        // The due date itself already counts as due, so on 08-10 the status turns from 4 to 3 and
        // the result to true.
        QTest::newRow("dose 2 due the day it falls due")
            << QDate(2025, 8, 10) << QDate(2025, 6, 10) << true
            << QStringList{"3 TV2 2025-08-10 1"};
        // On this day the child is exactly two years old and outside the age range of both doses.
        // Neither gets a row, not even a pending one.
        QTest::newRow("too old for both") << QDate(2027, 1, 15) << QDate() << false
                                          << QStringList{};
    }
    void dueComputation()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, givenTV1);
        QFETCH(bool, result);
        QFETCH(QStringList, rows);
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddTwoDoseSeries();
        LoadImmunizationSchedule();
        m_practice.AddPatient("BABY", QDate(2025, 1, 15), "F");
        // The dose is entered as plain TV, without a number. The computation has to number it TV1
        // first, or it could not tell which dose of the series is done.
        if (givenTV1.isValid())
            m_practice.AddGiven("BABY", "TV", givenTV1);
        m_practice.SetToday(today);
        auto patient = m_practice.PatientCursor("BABY");
        auto view = m_practice.View();
        QCOMPARE(ComputeImmunizationsDue(*patient, *view), result);

        QStringList found;
        for (const TImmRow &row : OpenRows("BABY"))
            found << QStringLiteral("%1 %2 %3 %4")
                         .arg(row.Status, row.Code, row.DueDate.toString(Qt::ISODate))
                         .arg(int(row.IsDue));
        // Status, code, date and due flag are compared as one text per row, so a missing row, an
        // extra row or a changed order fails as well.
        QCOMPARE(found, rows);
        // The view shows the same rows; the given dose got its number.
        QStringList shown;
        for (view->First(); !view->Eof(); view->Next())
            shown << view->FieldByName("IMM_CODE").AsString();
        QCOMPARE(shown.size(), rows.size());
        if (givenTV1.isValid())
            QCOMPARE(m_practice.Rows("BABY", "1").value(0).Code, QStringLiteral("TV1"));

        // A second run gives the same rows and reuses the rows the first one freed.
        const int count = m_practice.RowCount();
        QCOMPARE(ComputeImmunizationsDue(*patient, *view), result);
        found.clear();
        for (const TImmRow &row : OpenRows("BABY"))
            found << QStringLiteral("%1 %2 %3 %4")
                         .arg(row.Status, row.Code, row.DueDate.toString(Qt::ISODate))
                         .arg(int(row.IsDue));
        QCOMPARE(found, rows);
        // The rows written by the first run are freed and filled again, so repeated runs do not
        // make the table grow.
        QCOMPARE(m_practice.RowCount(), count);
    }

    void rowsThatAreNotWritten()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddTwoDoseSeries();
        m_practice.AddVaccine("GIRL", "For girls", "S", "F");
        m_practice.AddDose("GIRL", 1, "Girls #1", "Months", 1, 24);
        m_practice.AddVaccine("OPEN", "No upper age", "S");
        // The upper age is 0, and such a dose gets no row even for a patient of three months, well
        // past its minimum of one month.
        m_practice.AddDose("OPEN", 1, "Open #1", "Months", 1, 0);
        LoadImmunizationSchedule();
        m_practice.SetToday(QDate(2025, 4, 20));
        // A null string stands for a patient without a recorded sex. The GIRL vaccine must be left
        // out for that patient just as for the boy.
        for (const QString &sex : {QStringLiteral("M"), QString()})
            m_practice.AddPatient(sex.isEmpty() ? "NOSEX" : "BOY", QDate(2025, 1, 15), sex);
        m_practice.AddPatient("NOBIRTH", QDate(), "F");
        m_practice.AddPatient("OK", QDate(2025, 1, 15), "F");
        auto view = m_practice.View();

        for (const QString &code : {QStringLiteral("BOY"), QStringLiteral("NOSEX")}) {
            auto patient = m_practice.PatientCursor(code);
            QVERIFY(ComputeImmunizationsDue(*patient, *view));
            QStringList codes;
            for (const TImmRow &row : OpenRows(code))
                codes << row.Code;
            QCOMPARE(codes, QStringList({"TV1", "TV2"}));
        }
        auto girl = m_practice.PatientCursor("OK");
        QVERIFY(ComputeImmunizationsDue(*girl, *view));
        QStringList codes;
        for (const TImmRow &row : OpenRows("OK"))
            codes << row.Code;
        // The same schedule gives the girl one row more, which proves that the sex kept GIRL1 from
        // the other two patients and not its age range of 1 to 24 months.
        QCOMPARE(codes, QStringList({"GIRL1", "TV1", "TV2"}));

        const int count = m_practice.RowCount();
        auto nobody = m_practice.PatientCursor("NOBIRTH");
        // Without a birth date no age can be worked out. Both computations return false and, as
        // the row count shows, write nothing.
        QVERIFY(!ComputeImmunizationsDue(*nobody, *view));
        QVERIFY(!ComputeRepeatingImmunizationsDue(*nobody, *view));
        QCOMPARE(m_practice.RowCount(), count);
    }

    // An approved row stands in for its dose. TV1 gets no second row with status 3 or 4, the
    // approved row survives the reset of pending rows, and the result is true although its due
    // date, 03-15, is still ahead of today, 02-20.
    void approvedRowCountsAndStays()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddTwoDoseSeries();
        LoadImmunizationSchedule();
        m_practice.AddPatient("BABY", QDate(2025, 1, 15), "F");
        m_practice.AddImmunization({{"PATIENT", "BABY"}, {"STATUS", "2"}, {"IMM_CODE", "TV1"},
                                    {"DUE_DATE", QDate(2025, 3, 15)}});
        m_practice.SetToday(QDate(2025, 2, 20));
        auto patient = m_practice.PatientCursor("BABY");
        auto view = m_practice.View();
        QVERIFY(ComputeImmunizationsDue(*patient, *view));
        QStringList found;
        for (const TImmRow &row : OpenRows("BABY"))
            found << row.Status + u' ' + row.Code;
        QCOMPARE(found, QStringList({"2 TV1", "4 TV2"}));
        // The view lists the approved row beside the pending one.
        QCOMPARE(view->RecordCount(), 2);
    }

    void repeatingVaccine()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddVaccine("FLU", "Influenza", "R");
        m_practice.AddDose("FLU", 1, "Influenza yearly", "Months", 6, 1200, "N", "", 1, "Y");
        LoadImmunizationSchedule();
        m_practice.SetToday(QDate(2026, 6, 1));
        m_practice.AddPatient("GIVEN", QDate(2000, 5, 5), "M");
        m_practice.AddPatient("NEVER", QDate(2000, 5, 5), "M");
        m_practice.AddPatient("SOON", QDate(2000, 5, 5), "M");
        m_practice.AddGiven("GIVEN", "FLU", QDate(2023, 3, 1));
        // The later of the two doses sets the next date: 2024-03-01 plus one year is 2025-03-01.
        // Counting from the first would give 2024-03-01.
        m_practice.AddGiven("GIVEN", "FLU", QDate(2024, 3, 1));
        m_practice.AddGiven("SOON", "FLU", QDate(2025, 10, 1));
        auto view = m_practice.View();

        auto given = m_practice.PatientCursor("GIVEN");
        QVERIFY(ComputeImmunizationsDue(*given, *view));
        // Dated from the latest dose and left in the past.
        QCOMPARE(OpenRows("GIVEN").size(), 1);
        QCOMPARE(OpenRows("GIVEN").value(0).Status, QStringLiteral("3"));
        // An overdue repeat keeps its past date, unlike an overdue first dose of a series, which
        // is moved to today.
        QCOMPARE(OpenRows("GIVEN").value(0).DueDate, QDate(2025, 3, 1));
        // The before-post rule names a row of a vaccine code after the vaccine.
        QCOMPARE(OpenRows("GIVEN").value(0).Desc, QStringLiteral("Influenza"));
        // Given rows of a repeating vaccine keep their code.
        QCOMPARE(m_practice.Rows("GIVEN", "1").value(0).Code, QStringLiteral("FLU"));
        QCOMPARE(view->RecordCount(), 1);

        auto soon = m_practice.PatientCursor("SOON");
        // The result is true although the row is merely pending: 2025-10-01 plus one year lies
        // after today. A pending row of a repeating vaccine counts towards the result, where a
        // pending row of a series does not.
        QVERIFY(ComputeImmunizationsDue(*soon, *view));
        QCOMPARE(OpenRows("SOON").value(0).Status, QStringLiteral("4"));
        QCOMPARE(OpenRows("SOON").value(0).DueDate, QDate(2026, 10, 1));

        auto never = m_practice.PatientCursor("NEVER");
        QVERIFY(!ComputeImmunizationsDue(*never, *view));
        QVERIFY(OpenRows("NEVER").isEmpty());
    }

    // A repeating vaccine never given falls due at its minimum age: pending before it, due
    // (dated today) from it on; one without a minimum age still waits for a first dose.
    void repeatingFirstDose_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<int>("minAge");
        QTest::addColumn<QString>("row");
        QTest::newRow("adult") << QDate(1990, 1, 1) << 6 << "3 2026-06-01 1";
        // Born 2025-12-01, the child turns six months on 2026-06-01, which is today, so the
        // minimum age is reached on the day itself.
        QTest::newRow("six months today") << QDate(2025, 12, 1) << 6 << "3 2026-06-01 1";
        // Six months after 2026-04-01 is 2026-10-01. That day lies ahead, so the row is pending
        // and carries the date on which the age is reached.
        QTest::newRow("two months old") << QDate(2026, 4, 1) << 6 << "4 2026-10-01 0";
        QTest::newRow("no minimum age") << QDate(1990, 1, 1) << 0 << "";
    }
    void repeatingFirstDose()
    {
        QFETCH(QDate, birth);
        QFETCH(int, minAge);
        QFETCH(QString, row);
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddVaccine("FLU", "Influenza", "R");
        // The schedule row is written field by field so that MIN_AGE can come from the test data,
        // 0 included.
        m_practice.Add(*m_practice.Form().ImmSchedule,
                       {{"CODE", "FLU"}, {"SEQ_NUM", 1}, {"DESC", "Influenza, yearly"},
                        {"INTERVAL", 1}, {"INTERVAL_FACT", "Years"}, {"MIN_AGE", minAge},
                        {"MIN_AGE_FACT", "Months"}, {"INTERVAL_START", "L"}});
        LoadImmunizationSchedule();
        m_practice.SetToday(QDate(2026, 6, 1));
        m_practice.AddPatient("KID", birth, "F");
        auto patient = m_practice.PatientCursor("KID");
        auto view = m_practice.View();
        // True is expected wherever a row is written, the pending one included.
        QCOMPARE(ComputeImmunizationsDue(*patient, *view), !row.isEmpty());
        QStringList found;
        for (const TImmRow &open : OpenRows("KID"))
            found << QStringLiteral("%1 %2 %3")
                         .arg(open.Status, open.DueDate.toString(Qt::ISODate))
                         .arg(int(open.IsDue));
        QCOMPARE(found, row.isEmpty() ? QStringList() : QStringList{row});
        // A second computation writes the same row again, in the same place.
        const int count = m_practice.RowCount();
        // The result is not needed here. What counts is that the row is found once again and that
        // the table has not grown.
        ComputeImmunizationsDue(*patient, *view);
        QCOMPARE(OpenRows("KID").size(), found.size());
        QCOMPARE(m_practice.RowCount(), count);
    }

    // Patient and dose codes are matched whole: a key search would take "O" as the start of
    // "O'BRIEN" and "TV1" as the start of "TV10".
    void codesMatchWhole()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddTwoDoseSeries();
        m_practice.AddVaccine("FLU", "Influenza", "R");
        m_practice.AddDose("FLU", 1, "Influenza yearly", "Months", 6, 1200, "N", "", 1, "Y");
        LoadImmunizationSchedule();
        m_practice.SetToday(QDate(2025, 4, 20));
        m_practice.AddPatient("O", QDate(2025, 1, 15), "F");
        // O'BRIEN has given rows and no patient record. If they counted for O, dose TV1 would be
        // taken as done and a FLU row would appear, dated one year after 2025-03-01.
        m_practice.AddGiven("O'BRIEN", "FLU", QDate(2025, 3, 1));
        m_practice.AddGiven("O'BRIEN", "TV1", QDate(2025, 3, 1));
        // If this approved TV10 were taken for TV1, no due row for TV1 would be written and the
        // expected list would lack 3 TV1.
        m_practice.AddImmunization({{"PATIENT", "O"}, {"STATUS", "2"}, {"IMM_CODE", "TV10"},
                                    {"DUE_DATE", QDate(2025, 4, 1)}});
        auto patient = m_practice.PatientCursor("O");
        auto view = m_practice.View();
        QVERIFY(ComputeImmunizationsDue(*patient, *view));
        QStringList found;
        for (const TImmRow &row : OpenRows("O"))
            found << row.Status + u' ' + row.Code;
        QCOMPARE(found, QStringList({"2 TV10", "3 TV1", "4 TV2"}));
    }

    void resetFreesOnlyThatPatient()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        // The patient to reset has a quote in the code and sits between a code that is its
        // beginning, O, and one that it begins, O'BRIENS. A match on leading characters would go
        // wrong in one direction or the other.
        for (const QString &patient :
             {QStringLiteral("O'BRIEN"), QStringLiteral("O"), QStringLiteral("O'BRIENS")}) {
            for (const QString &status : {QStringLiteral("1"), QStringLiteral("2"),
                                          QStringLiteral("3"), QStringLiteral("4")})
                m_practice.AddImmunization(
                    {{"PATIENT", patient}, {"STATUS", status}, {"IMM_CODE", "TV1"}});
        }
        TTable &rows = *m_practice.Form().Immunization;
        // The reset starts while the shared table is ordered by STATUS, the very field it changes.
        // Both the due and the pending row must still be found, although a changed row takes a new
        // place in that order.
        rows.SetIndexName("STATUS");
        rows.First();
        ResetPendingImmunizations(QStringLiteral("O'BRIEN"));
        QStringList statuses;
        for (const TImmRow &row : m_practice.Rows("O'BRIEN"))
            statuses << row.Status;
        // Due and pending rows are freed by setting status 5. They are not deleted, and given and
        // approved rows stay as they were.
        QCOMPARE(statuses, QStringList({"1", "2", "5", "5"}));
        for (const QString &other : {QStringLiteral("O"), QStringLiteral("O'BRIENS")}) {
            statuses.clear();
            for (const TImmRow &row : m_practice.Rows(other))
                statuses << row.Status;
            QCOMPARE(statuses, QStringList({"1", "2", "3", "4"}));
        }
        // The STATUS tag of the data module's table sees the freed rows at once.
        rows.SetRange({"5"}, {"5", "zzz"});
        // The range covers the keys of status 5 across all patients. Two rows means the index
        // already holds the changed statuses and that no other patient's row was freed.
        QCOMPARE(rows.RecordCount(), 2);
        rows.CancelRange();
    }

    void preparingGivenRows()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddVaccine("DTAP", "Diphtheria, Tetanus, Pertussis", "S");
        m_practice.AddVaccine("IPV", "Polio", "S");
        m_practice.AddVaccine("MMR", "Measles, Mumps, Rubella", "S");
        for (int dose = 1; dose <= 3; ++dose) {
            m_practice.AddDose("DTAP", dose, QStringLiteral("DTaP #%1").arg(dose), "Months",
                               2 * dose, 84);
            m_practice.AddDose("IPV", dose, QStringLiteral("IPV #%1").arg(dose), "Months",
                               2 * dose, 216);
        }
        m_practice.AddDose("MMR", 1, "MMR #1", "Months", 12, 216);
        LoadImmunizationSchedule();
        TTable &firm = *m_practice.Form().Firm;
        firm.First();
        firm.Edit();
        // The firm's id is set to 3, the same SYNC_ID that the combined row below carries with
        // SYNC_REC 7, so a key carried over from that row would show up as the pair 3 and 7.
        firm.FieldByName("DS_SYNC_ID").SetAsInteger(3);
        firm.Post();

        m_practice.AddPatient("KID", QDate(2023, 6, 1), "M");
        // The combined row is entered first but has the latest DTAP date. It is split into one row
        // per vaccine, and its DTAP half becomes dose 3, because numbering follows the dates and
        // not the order of entry.
        m_practice.AddGiven("KID", "DTAP+IPV", QDate(2024, 5, 1),
                            {{"LOT", "L1"}, {"SYNC_ID", 3}, {"SYNC_REC", 7}});
        // The code is blank, so the vaccine has to be recognised from the description Mmr,
        // whatever its case, before the row can be numbered MMR1.
        m_practice.AddGiven("KID", "", QDate(2024, 7, 1), {{"DESC", "Mmr"}});
        m_practice.AddGiven("KID", "DTAP", QDate(2024, 1, 1));
        m_practice.AddGiven("KID", "DTAP", QDate(2024, 3, 1));
        m_practice.SetToday(QDate(2024, 8, 1));
        auto patient = m_practice.PatientCursor("KID");
        auto view = m_practice.View();
        ComputeImmunizationsDue(*patient, *view);

        QStringList given;
        QSet<QPair<qint64, qint64>> keys;
        // A cursor of its own walks the whole table without moving the shared one. The settings
        // have to be copied before it is opened.
        TTable cursor;
        CloneTableSettings(cursor, *m_practice.Form().Immunization);
        cursor.Open();
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            if (cursor.FieldByName("STATUS").AsString() != u"1")
                continue;
            given << cursor.FieldByName("IMM_CODE").AsString() + u' '
                         + cursor.FieldByName("DATE").AsDate().toString(Qt::ISODate) + u' '
                         + cursor.FieldByName("LOT").AsString();
            keys.insert({cursor.FieldByName("SYNC_ID").AsInteger(),
                         cursor.FieldByName("SYNC_REC").AsInteger()});
        }
        // The cursor's order is not what is tested, so the texts are sorted. Four rows went in and
        // five come out, and both halves of the split keep lot L1.
        given.sort();
        QCOMPARE(given, QStringList({"DTAP1 2024-01-01 ", "DTAP2 2024-03-01 ",
                                     "DTAP3 2024-05-01 L1", "IPV1 2024-05-01 L1",
                                     "MMR1 2024-07-01 "}));
        // A set drops duplicates, so equal sizes mean that no two given rows share a key. The
        // check after it shows that neither half of the split kept the combined row's key.
        QCOMPARE(keys.size(), given.size());
        QVERIFY(!keys.contains({3, 7}));
    }

    void freeRowCarriesNothingOver()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddVaccine("MMR", "Measles, Mumps, Rubella", "S");
        m_practice.AddDose("MMR", 1, "MMR #1", "Months", 12, 216);
        LoadImmunizationSchedule();
        // A freed row filled with the details of another patient. Being the single row in the
        // table, it is the one to be reused.
        m_practice.AddImmunization({{"PATIENT", "LEFT"}, {"STATUS", "5"}, {"IMM_CODE", "MMR"},
                                    {"LOT", "L9"}, {"NOTES", "Arm sore"}, {"PROVIDER", "DOC"},
                                    {"REFUSED", true}, {"VISIT", 12}, {"SITE", "3"},
                                    {"POSTED", true}, {"DATE", QDate(2020, 1, 1)},
                                    {"SYNC_ID", 0}, {"SYNC_REC", 44}});
        m_practice.AddPatient("NEW", QDate(2024, 1, 1), "F");
        // The patient is 14 months old, past the minimum of 12, so one due row is needed.
        m_practice.SetToday(QDate(2025, 3, 1));
        auto patient = m_practice.PatientCursor("NEW");
        auto view = m_practice.View();
        QVERIFY(ComputeImmunizationsDue(*patient, *view));
        // The count stays at 1, so the freed row was taken over and no row was added. The details
        // of the former patient must then be gone from it.
        QCOMPARE(m_practice.RowCount(), 1);

        TTable cursor;
        CloneTableSettings(cursor, *m_practice.Form().Immunization);
        cursor.Open();
        cursor.First();
        QCOMPARE(cursor.FieldByName("PATIENT").AsString(), QStringLiteral("NEW"));
        QCOMPARE(cursor.FieldByName("STATUS").AsString(), QStringLiteral("3"));
        QCOMPARE(cursor.FieldByName("DESC").AsString(), QStringLiteral("MMR #1"));
        for (const char *name : {"LOT", "NOTES", "PROVIDER", "VISIT", "SITE", "DATE"})
            QVERIFY2(cursor.FieldByName(name).IsNull(), name);
        QVERIFY(!cursor.FieldByName("REFUSED").AsBoolean());
        QVERIFY(!cursor.FieldByName("POSTED").AsBoolean());
        // The record key is the exception: SYNC_REC stays with the row when it changes hands,
        // while the fields checked above are emptied.
        QCOMPARE(cursor.FieldByName("SYNC_REC").AsInteger(), 44);
    }

    void freeRowHeldElsewhere()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddVaccine("MMR", "Measles, Mumps, Rubella", "S");
        m_practice.AddDose("MMR", 1, "MMR #1", "Months", 12, 216);
        LoadImmunizationSchedule();
        m_practice.AddImmunization({{"PATIENT", "LEFT"}, {"STATUS", "5"}, {"IMM_CODE", "MMR1"}});
        m_practice.AddPatient("NEW", QDate(2024, 1, 1), "F");
        m_practice.SetToday(QDate(2025, 3, 1));

        // A lock has to belong to another user, so a second connection to the same engine opens
        // the table and holds its one row, the freed one, in edit.
        const auto other = m_practice.Fixture().Engine().Connect(QStringLiteral("BOB on WS2"));
        TTable held(other.get());
        held.SetTableName(m_practice.Form().Immunization->TableName());
        held.Open();
        held.First();
        held.Edit();
        auto patient = m_practice.PatientCursor("NEW");
        auto view = m_practice.View();
        // The lock error reaches the caller. The computation does not skip the held row or add a
        // new one in its place.
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, ComputeImmunizationsDue(*patient, *view));
        // The exception leaves the computation midway, yet the shared table must come out without
        // a range and not in edit, or the next user of it would see part of the rows or a
        // half-made change.
        QVERIFY(!m_practice.Form().Immunization->HasRange());
        QCOMPARE(m_practice.Form().Immunization->State(), TDataSetState::Browse);
        held.Cancel();

        QVERIFY(ComputeImmunizationsDue(*patient, *view));
        QCOMPARE(m_practice.Rows("NEW", "3").size(), 1);
        // Once the lock is released, the same call fills the freed row. A count of 1 also shows
        // that the failed attempt left no row behind.
        QCOMPARE(m_practice.RowCount(), 1);
    }

    void renumberingAfterADose()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddTwoDoseSeries();
        LoadImmunizationSchedule();
        m_practice.AddGiven("BABY", "TV", QDate(2025, 3, 20));
        // This row already bears the number 1 but is the later of the two doses, so it has to
        // become TV2, while the unnumbered row of 03-20 becomes TV1.
        m_practice.AddGiven("BABY", "TV1", QDate(2025, 5, 20));
        m_practice.AddGiven("BABY", "OTHER", QDate(2025, 5, 20), {{"DESC", "Flu shot at work"}});
        // With two doses given, the pending one would be the third. The series has two, so the row
        // falls back to the bare code TV and the description of the vaccine.
        m_practice.AddImmunization({{"PATIENT", "BABY"}, {"STATUS", "4"}, {"IMM_CODE", "TV2"},
                                    {"DUE_DATE", QDate(2025, 7, 20)}});
        m_practice.AddGiven("BABY2", "TV", QDate(2025, 3, 20));
        // Works straight from the immunization rows: this test adds no patient record and sets no
        // date for today.
        RenumberImmunizationDoses("BABY");
        QStringList found;
        for (const TImmRow &row : m_practice.Rows("BABY"))
            found << row.Status + u' ' + row.Code + u' ' + row.Desc;
        // The pending dose is counted after the given ones and no entry has a third dose.
        QCOMPARE(found, QStringList({"1 OTHER Flu shot at work", "1 TV1 Test vaccine #1",
                                     "1 TV2 Test vaccine #2", "4 TV Test vaccine"}));
        // BABY2 begins with BABY, so this untouched row shows that the patient code is matched
        // whole here too.
        QCOMPARE(m_practice.Rows("BABY2").value(0).Code, QStringLiteral("TV"));
        // Renumbering leaves the shared table on the PATIENT index, whereas the dose date lookup
        // leaves it on STATUS. Code that runs after it has to choose its own index.
        QCOMPARE(m_practice.Form().Immunization->IndexName(), QStringLiteral("PATIENT"));
    }
};

// Supplies the main function that runs the slots. The generated file included after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstImmunizationDue)
#include "tst_immunizationdue.moc"
