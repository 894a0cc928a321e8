/*
 * Tests the plain-text visit record through TVisitRecordWriter directly and through
 * TPrintVisitForm, the dialog that signs, previews and archives. Most tests add a visit, render it
 * with SigningText or Signed, and compare lines cut out by Lines and Block. The Firm row is shared
 * state: its OPTIONS text selects the sections and VISIT_OPT holds the print order, so both are
 * blanked before each test. Patients and codes are set up once for the whole class, and some
 * reference tables are changed along the way, so the order of the tests matters.
 */
#include "emrfixture.h"
#include "goldenrecord.h"
#include "growthfiles.h"

#include "data/optionset.h"
#include "data/referencetableloader.h"
#include "emr/printvisitform.h"
#include "emr/recordtext.h"
#include "emr/visitrecord.h"
#include "framework/autofill.h"
#include "framework/dialogseam.h"
#include "reports/reportform.h"
#include "reports/reportlistform.h"
#include "reports/reportsforms.h"
#include "shell/employeepicker.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

// The plain-text visit record (the text signing digests and the archive file), and the
// encounter print dialog that keeps the practice's section choices and print order.

namespace {

constexpr qint64 VisitA = 30000001;
constexpr qint64 VisitB = 30000002;

// The text ends in CR LF, so split leaves one empty item behind it, which is removed. Only that
// one goes: "a\r\n\r\n" still gives "a" and an empty line, and an empty text gives no lines.
QStringList Lines(const QString &text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines from the one given up to the next separator.
QStringList Block(const QStringList &lines, const QString &heading)
{
    // The heading itself is the first item and the separator is left out. A heading that is not
    // found gives an empty list, so a comparison with expected lines fails instead of reading from
    // a wrong place.
    QStringList block;
    const qsizetype at = lines.indexOf(heading);
    if (at < 0)
        return block;
    for (qsizetype i = at; i < lines.size() && lines.at(i) != QLatin1String("-----------"); ++i)
        block << lines.at(i);
    return block;
}

} // namespace

class TstVisitRecord : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // Blanking VISIT_OPT along with the options puts the print order back to its default, so an
    // order saved by an earlier test cannot leak in.
    void SetOptions(const QString &options)
    {
        m_fx.SetFirm({{"OPTIONS", options}, {"VISIT_OPT", QString()}});
    }

    // Values passed in win over the defaults, because insert replaces an existing key. Times are
    // hours and minutes in one number, so 905 is 09:05. The result is the record number that the
    // dialog and the writer look the visit up by, not the visit number.
    qint64 AddVisit(qint64 visit, const QString &patient, const QVariantMap &values = {})
    {
        QVariantMap all{{"EMPLOYEE", "RJONES"}, {"TIME_IN", 905}};
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        return m_fx.AddVisit(visit, patient, all);
    }

    // The record as signing renders it: a dialog never shown, its OK action run directly.
    QString SigningText(qint64 visit, const QString &patient, qint64 recno)
    {
        // The unique_ptr takes over the form that CreateLocalisedForm hands back through the
        // pointer, so it is deleted on return; the record text is copied out before that.
        TPrintVisitForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TPrintVisitForm> owner(form);
        form->VisitNumber = visit;
        form->PatientCode = patient;
        form->VisitRecordNo = recno;
        // The visit, the OK button and WriteToFile are all set before FormSetup and the click.
        // With WriteToFile false the record ends up in RecordText and no save dialog is involved.
        form->BitBtnOK->show();
        form->WriteToFile = false;
        form->FormSetup();
        form->BitBtnOKClick();
        return form->RecordText;
    }

    // The visit number is fixed to VisitA, so the record number must be that of a VisitA row.
    QString Signed(qint64 recno, const QString &patient = QStringLiteral("000123"))
    {
        return SigningText(VisitA, patient, recno);
    }

    // The boy of the percentile cases: 60.5 months old at the visit.
    qint64 AddBoyVisit(const QVariantMap &more = {})
    {
        // BOY was born on 1 March 2002, so 16 March 2007 is 60 months and 15 days later. Guidance
        // rows for this visit therefore use age 60.
        QVariantMap values{{"DATE_IN", QDate(2007, 3, 16)}, {"HT_IN", 43.31}, {"HT_CM", 110.01},
                           {"WT_LBS", 40}, {"WT_OZS", 12}, {"WT_KGS", 18.48}};
        for (auto it = more.begin(); it != more.end(); ++it)
            values.insert(it.key(), it.value());
        return AddVisit(VisitA, QStringLiteral("BOY"), values);
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // This set-up runs once, and the practice, employee, patient and code rows stay for every
        // test. The ADDRESS2 left empty here is part of what the golden record is compared with.
        m_fx.SetFirm({{"NAME", "Valley Clinic"}, {"ADDRESS1", "12 Main St"}, {"ADDRESS2", ""},
                      {"CITY", "Springfield"}, {"STATE", "IL"}, {"ZIP", "62701"},
                      {"PHONE", "(217)555-0100"}});
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "RJONES"}, {"LASTNAME", "JONES"},
                                        {"FIRSTNAME", "ROBERT"},
                                        {"ADMIN", PaddedAdmin(QString())}});
        // An empty QVariant as birth date leaves the field without a value, which the NOBIRTH
        // cases need.
        const auto patient = [this](const char *code, const char *first, const char *middle,
                                    const char *last, const QVariant &born, const char *sex) {
            m_fx.Add(*m_fx.Form->Patient,
                     {{"CODE", code}, {"FIRSTNAME", first}, {"MIDDLE", middle},
                      {"LASTNAME", last}, {"ADDRESS1", "5 Oak Ave"}, {"CITY", "Springfield"},
                      {"STATE", "IL"}, {"ZIP", "62704"}, {"BIRTHDATE", born}, {"SEX", sex},
                      {"CLIENTTYPE", "S"}, {"CLIENT", code}});
        };
        // Visits without a DATE_IN of their own fall on 06/15/2007. On that day this patient is 14
        // months old and NEWBORN is 0 days old.
        patient("000123", "JOHN", "Q", "SMITH", QDate(2006, 4, 15), "M");
        patient("BOY", "TOM", "", "BOY", QDate(2002, 3, 1), "M");
        patient("NEWBORN", "BABY", "", "NEW", QDate(2007, 6, 15), "F");
        patient("NOBIRTH", "ANN", "", "NOBIRTH", QVariant(), "F");
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "250.00"}, {"DESC", "Diabetes mellitus"}});
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "99213"}, {"DESC", "Office visit"}});
    }
    void cleanupTestCase() { m_fx.Stop(); }
    // Besides the tables, the global ShortDateFormat is set again, because the expected dates are
    // written as month/day/year.
    void init()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Guidance);
        SetOptions(QString());
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    }

    // The text signing digests: every line, its order and CR LF, byte for byte.
    void goldenRecord()
    {
        const qint64 recno = AddVisit(VisitA, QStringLiteral("000123"));
        const QString text = Signed(recno);
        // The lines are compared first because a differing line is easier to read in the failure
        // message. The byte count and the joined text then pin the encoding and the final CR LF.
        QCOMPARE(Lines(text), Golden);
        QCOMPARE(Windows1252Bytes(text).size(), 843);
        QCOMPARE(text, Golden.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        // The shared tables keep their indexes.
        QStringList indexes;
        // The writer reads through tables that the rest of the program also uses. Noting the index
        // names before and after a run catches a search that leaves another index selected.
        for (TTable *table : {m_fx.Form->Visit, m_fx.Form->Patient, m_fx.Form->Lookup,
                              m_fx.Form->System, m_fx.Form->Labs, m_fx.Form->Problem})
            indexes << table->IndexName();
        // A writer with its default settings must give the same text as the dialog does while the
        // options are blank.
        QCOMPARE(TVisitRecordWriter().VisitText(recno), text);
        QStringList after;
        for (TTable *table : {m_fx.Form->Visit, m_fx.Form->Patient, m_fx.Form->Lookup,
                              m_fx.Form->System, m_fx.Form->Labs, m_fx.Form->Problem})
            after << table->IndexName();
        QCOMPARE(after, indexes);
        // A provider outside the range, or a visit not on file, renders nothing.
        TVisitRecordWriter writer;
        // The first provider is the lower end of the range. RJONES sorts before "S", so the visit
        // falls outside.
        writer.Provider1 = QStringLiteral("S");
        QCOMPARE(writer.VisitText(recno), QString());
        QCOMPARE(TVisitRecordWriter().VisitText(recno + 1000), QString());
    }

    // Without the growth table and the guidance items the record still renders: each
    // percentile says the growth tables are not installed, and there is no guidance section.
    void missingReferenceTables()
    {
        DropGrowthTable(*m_fx.Form->Database());
        // The guidance items must not be loaded yet. Qt Test runs the slots in the order they are
        // declared, so this test has to stay ahead of guidanceSection, which loads them.
        QVERIFY(!m_fx.Form->Database()->TableExists(QStringLiteral("aguide")));
        // With a reviewed item on file, the missing section can only come from the missing item
        // table, not from an empty review.
        m_fx.Add(*m_fx.Form->Guidance, {{"VISIT", VisitA}, {"PATIENT", "BOY"}, {"AGE", 60},
                                        {"SEQUENCE", 1}});
        const QStringList lines = Lines(Signed(AddBoyVisit(), QStringLiteral("BOY")));
        QVERIFY2(lines.contains(QStringLiteral(
                     "Height: 43.31in , 110.01cm  (growth tables not installed)")),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(lines.contains(
            QStringLiteral("Weight: 40 lbs 12 ozs, 18.48 kgs  (growth tables not installed)")));
        QVERIFY(!lines.contains(QStringLiteral("ANTICIPATORY GUIDANCE:")));
        // The percentile rows of recordRows need the growth table back.
        QVERIFY(ReinstallGrowthTable(*m_fx.Form->Database()));
    }

    // Each row names a heading and the lines that must follow it without a gap, the heading
    // included. An empty list means the opposite: the heading must not occur.
    void recordRows_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("expected");
        const QVariantMap boy{{"DATE_IN", QDate(2007, 3, 16)}, {"HT_IN", 43.31},
                              {"HT_CM", 110.01}, {"WT_LBS", 40}, {"WT_OZS", 12},
                              {"WT_KGS", 18.48}};
        // The stored kilograms are rounded up to 18.5 while 40 lbs 12 ozs still make 40.75 lbs, or
        // 18.48 kgs. The line prints the stored 18.5, yet the percentile stays at 49.
        QVariantMap boyKgs(boy);
        boyKgs.insert("WT_KGS", 18.5);
        QTest::newRow("height and weight percentiles")
            << "BOY" << boy << QString() << "VITALS:"
            << QStringList{"VITALS:", "Height: 43.31in , 110.01cm  (56%)",
                           "Weight: 40 lbs 12 ozs, 18.48 kgs  (49%)",
                           "Temperature: (Not Recorded)", "Blood Pressure: (Not Recorded)",
                           "Respirations: (Not Recorded)", "Pulse: (Not Recorded)"};
        QTest::newRow("weight percentile from pounds and ounces")
            << "BOY" << boyKgs << QString() << "VITALS:"
            << QStringList{"VITALS:", "Height: 43.31in , 110.01cm  (56%)",
                           "Weight: 40 lbs 12 ozs, 18.5 kgs  (49%)",
                           "Temperature: (Not Recorded)", "Blood Pressure: (Not Recorded)",
                           "Respirations: (Not Recorded)", "Pulse: (Not Recorded)"};
        // A stored 0 is a value and prints as "Pulse: 0"; only a field without a value prints
        // "(Not Recorded)". Without ounces the line goes straight from pounds to kilograms.
        QTest::newRow("other vitals, a pulse of 0 and no ounces")
            << "BOY"
            << QVariantMap{{"DATE_IN", QDate(2007, 3, 16)}, {"WT_LBS", 40}, {"WT_KGS", 18.14},
                           {"TEMP_F", 98.6}, {"TEMP_C", 37}, {"BP_SYST", 100},
                           {"BP_DIAS", 60}, {"RESP", 20}, {"PULSE", 0}}
            << QString() << "VITALS:"
            << QStringList{"VITALS:", "Height: (Not Recorded)", "Weight: 40 lbs, 18.14 kgs  (44%)",
                           "Temperature: 98.6F, 37C", "Blood Pressure: 100 / 60",
                           "Respirations: 20", "Pulse: 0"};
        // The age line is still printed when no day has passed, as "0 Days".
        QTest::newRow("born on the visit date")
            << "NEWBORN" << QVariantMap{} << QString() << "Birth Date: 06/15/2007"
            << QStringList{"Birth Date: 06/15/2007", "Age at Visit: 0 Days"};
        // The heading keeps its trailing blank. recordRows makes a further check for this row: a
        // separator must follow at once, so no age line appears.
        QTest::newRow("no birth date")
            << "NOBIRTH" << QVariantMap{} << QString() << "Birth Date: "
            << QStringList{"Birth Date: "};
        // 1430 prints as 02:30PM. From 15 April 2006 to 15 June 2007 is 14 months, shown as 1 year
        // and 2 months.
        QTest::newRow("checked out in the afternoon")
            << "000123" << QVariantMap{{"DATE_OUT", QDate(2007, 6, 15)}, {"TIME_OUT", 1430}}
            << QString() << "Date/Time Out: 06/15/2007 - 02:30PM"
            << QStringList{"Date/Time Out: 06/15/2007 - 02:30PM", "Birth Date: 04/15/2006",
                           "Age at Visit: 1 Years, 2 Months"};
        // Only a code found in the diagnosis table has a description to print; NOTONFILE was never
        // added there.
        QTest::newRow("assessments")
            << "000123" << QVariantMap{{"DIAG1", "250.00"}, {"DIAG2", "NOTONFILE"}} << QString()
            << "ASSESSMENTS:"
            << QStringList{"ASSESSMENTS:", "250.00               Diabetes mellitus"};
        // The procedure line is indented by four blanks, unlike the assessment line above.
        QTest::newRow("procedures")
            << "000123" << QVariantMap{{"CPT1", "99213"}} << QString() << "PROCEDURES:"
            << QStringList{"PROCEDURES:", "    99213                Office visit"};
        QTest::newRow("plan lines")
            << "000123" << QVariantMap{{"PLAN", "Rest.\r\nFluids.\r\n"}} << QString() << "PLAN:"
            << QStringList{"PLAN:", "    Rest.", "    Fluids."};
        // Blanks at the outer ends of the complaint go, while the empty line in the middle stays.
        QTest::newRow("chief complaint")
            << "000123" << QVariantMap{{"COMPLAINT", "  Cough\r\n\r\nFever  "}} << QString()
            << "CHIEF COMPLAINT:" << QStringList{"CHIEF COMPLAINT:", "Cough", "", "Fever"};
        // The digit in the field name picks the frequency: 1 is 250Hz and 8 is 6000Hz. Frequencies
        // without a result are still listed, with the trailing blank after "Hz" kept.
        QTest::newRow("hearing")
            << "000123" << QVariantMap{{"RHEARING1", "20"}, {"LHEARING8", "25"}} << QString()
            << "Hearing Screen: "
            << QStringList{"Hearing Screen: ", "    Right Ear:", "         250Hz 20",
                           "         500Hz ", "        1000Hz ", "        2000Hz ",
                           "        3000Hz ", "        4000Hz ", "        5000Hz ",
                           "        6000Hz ", "    Left Ear:", "         250Hz ",
                           "         500Hz ", "        1000Hz ", "        2000Hz ",
                           "        3000Hz ", "        4000Hz ", "        5000Hz ",
                           "        6000Hz 25"};
        // An X marks a chosen section. Fifty-seven blanks put the only mark at position 58, the
        // chief complaint, so vitals at position 59 are off. A text that is entirely blank behaves
        // differently and gives the default sections.
        QString noVitals = QString(57, u' ') + u'X';
        QTest::newRow("vitals switched off")
            << "000123" << QVariantMap{} << noVitals << "VITALS:" << QStringList{};
    }
    void recordRows()
    {
        QFETCH(QString, patient);
        QFETCH(QVariantMap, values);
        QFETCH(QString, options);
        QFETCH(QString, heading);
        QFETCH(QStringList, expected);
        SetOptions(options);
        const QStringList lines = Lines(Signed(AddVisit(VisitA, patient, values), patient));
        if (expected.isEmpty()) {
            QVERIFY(!lines.contains(heading));
            // Only the chief complaint's separator follows the head block.
            QCOMPARE(lines.size(), 21);
            return;
        }
        QVERIFY2(lines.contains(heading), qPrintable(lines.join(u'|')));
        // If the record ends too early, mid returns fewer lines and the comparison fails. Lines
        // after the expected ones are not looked at.
        QCOMPARE(lines.mid(lines.indexOf(heading), expected.size()), expected);
        if (heading == QLatin1String("Birth Date: ")) {
            QCOMPARE(lines.at(lines.indexOf(heading) + 1), QStringLiteral("-----------"));
        }
    }

    void guidanceSection()
    {
        // The items stay loaded for the tests that follow.
        QVERIFY(m_fx.LoadGuidanceItems());
        // The one guidance row marks the first item of age 60 as reviewed. The section then lists
        // all the items of that age, the others as not reviewed.
        m_fx.Add(*m_fx.Form->Guidance, {{"VISIT", VisitA}, {"PATIENT", "BOY"}, {"AGE", 60},
                                        {"SEQUENCE", 1}});
        const QStringList lines = Lines(Signed(AddBoyVisit(), QStringLiteral("BOY")));
        QCOMPARE(Block(lines, QStringLiteral("ANTICIPATORY GUIDANCE:")),
                 (QStringList{"ANTICIPATORY GUIDANCE:", "Diet:", "    Whole grains - Reviewed",
                              "    Milk - (Not Reviewed)", "Safety:",
                              "    Booster seat - (Not Reviewed)"}));
        // Nothing reviewed: no section.
        m_fx.Clear(*m_fx.Form->Guidance);
        QVERIFY(!Signed(AddBoyVisit()).contains(QStringLiteral("ANTICIPATORY GUIDANCE:")));

        // In a range every visit takes the items of its own patient's age (60 and 24 months).
        m_fx.Clear(*m_fx.Form->Visit);
        AddBoyVisit();
        // The patient was born on 15 April 2006, so on 20 April 2008 the age is 24 months. The two
        // visits therefore need different item lists.
        AddVisit(VisitB, QStringLiteral("000123"), {{"DATE_IN", QDate(2008, 4, 20)}});
        m_fx.Add(*m_fx.Form->Guidance, {{"VISIT", VisitA}, {"PATIENT", "BOY"}, {"AGE", 60},
                                        {"SEQUENCE", 1}});
        m_fx.Add(*m_fx.Form->Guidance, {{"VISIT", VisitB}, {"PATIENT", "000123"}, {"AGE", 24},
                                        {"SEQUENCE", 1}});
        QString range;
        TVisitRecordWriter writer;
        // WriteRange passes each line without its line end, so the callback adds CR LF. It returns
        // the number of records written, and with no limits set both visits are taken.
        QCOMPARE(writer.WriteRange([&range](const QString &line) { range += line + "\r\n"; }), 2);
        const QStringList both = Lines(range);
        // Each count must be exactly 1: using one patient's age for both visits would give 2 for
        // one item and 0 for the other.
        QCOMPARE(both.count(QStringLiteral("    Whole grains - Reviewed")), 1);
        QCOMPARE(both.count(QStringLiteral("    Table foods - Reviewed")), 1);
    }

    void historyExamAndLists()
    {
        // A history template of the patient's age (14 months: HIST012) and an exam type, in
        // place of the shipped templates.
        ClearRows(*m_fx.Form->SystemLookup);
        // A description that starts with "-" is an item with an answer, as the expected block
        // shows; one without, like Development, prints as a bare heading.
        m_fx.Add(*m_fx.Form->SystemLookup,
                 {{"CODE", "H1"}, {"EXAM", "HIST012"}, {"SYS_ORDER", 1}, {"DESC", "Development"}});
        m_fx.Add(*m_fx.Form->SystemLookup,
                 {{"CODE", "H2"}, {"EXAM", "HIST012"}, {"SYS_ORDER", 2}, {"DESC", "-Walks"}});
        m_fx.Add(*m_fx.Form->SystemLookup,
                 {{"CODE", "H3"}, {"EXAM", "HIST012"}, {"SYS_ORDER", 3}, {"DESC", "-Talks"}});
        // The history answer is stored under visit 0, so it belongs to the patient and is found
        // although the record is for VisitA.
        m_fx.Add(*m_fx.Form->System, {{"VISIT", 0}, {"PATIENT", "000123"},
                                      {"EXAM_TYPE", "HIST012"}, {"CODE", "H2"},
                                      {"NOTES", "Yes\r\nsteady"}});
        // The type 9 row gives the exam its title. The two type 12 rows are its systems, tied to
        // it by ZEXAM in DESC2.
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "9"}, {"CODE", "ZEXAM"}, {"DESC1", "Zed Exam"},
                                      {"DESC2", "99"}});
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "12"}, {"CODE", "ZS1"}, {"DESC1", "Skin"},
                                      {"DESC2", "ZEXAM"}});
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "12"}, {"CODE", "ZS2"}, {"DESC1", "Eyes"},
                                      {"DESC2", "ZEXAM"}});
        // Only ZS1 gets a finding, so the Eyes system must still appear, as not recorded.
        m_fx.Add(*m_fx.Form->System, {{"VISIT", VisitA}, {"PATIENT", "000123"},
                                      {"EXAM_TYPE", "ZEXAM"}, {"CODE", "ZS1"},
                                      {"NOTES", "Clear"}});
        m_fx.Add(*m_fx.Form->Problem, {{"TYPE", "P"}, {"PATIENT", "000123"}, {"DESC", "Asthma"},
                                       {"DATE", QDate(2007, 1, 2)}});
        // A problem with a resolved date must stay off the list, and so must the one of another
        // patient.
        m_fx.Add(*m_fx.Form->Problem, {{"TYPE", "P"}, {"PATIENT", "000123"}, {"DESC", "Old"},
                                       {"RESOLVED", QDate(2007, 2, 1)}});
        m_fx.Add(*m_fx.Form->Problem, {{"TYPE", "P"}, {"PATIENT", "BOY"}, {"DESC", "Not his"}});
        m_fx.Add(*m_fx.Form->NotesHistory, {{"PATIENT", "000123"}, {"VISIT", VisitA},
                                            {"NOTES", "Seen today."}});
        // A note of the same patient but of another visit; the expected block has only the note of
        // VisitA.
        m_fx.Add(*m_fx.Form->NotesHistory, {{"PATIENT", "000123"}, {"VISIT", VisitB},
                                            {"NOTES", "Other visit."}});
        // Positions count from 1 while the string counts from 0, so mark n goes to index n - 1:
        // position 58 is options[57].
        QString options(250, u' ');
        for (int n : {58, 59, 60, 62, 63, 64, 65, 66, 67, 92})
            options[n - 1] = u'X';
        SetOptions(options);
        const QStringList lines = Lines(Signed(AddVisit(VisitA, QStringLiteral("000123"))));
        // The item is padded to 40 characters and followed by a blank and the answer. Further
        // lines of the answer start at the left edge, like "steady".
        QCOMPARE(Block(lines, QStringLiteral("PATIENT HISTORY:")),
                 (QStringList{"PATIENT HISTORY:", "Development",
                              QStringLiteral("-Walks").leftJustified(40) + " Yes", "steady",
                              QStringLiteral("-Talks").leftJustified(40) + " (Not Recorded)"}));
        QCOMPARE(Block(lines, QStringLiteral("Zed Exam:")),
                 (QStringList{"Zed Exam:", "Skin:", "    Clear", "Eyes:", "    (Not Recorded)"}));
        QCOMPARE(Block(lines, QStringLiteral("PROBLEM LIST:")),
                 (QStringList{"PROBLEM LIST:", "    Asthma - onset 01/02/2007"}));
        QCOMPARE(Block(lines, QStringLiteral("NOTES:")),
                 (QStringList{"NOTES:", "    Seen today."}));
        // The rows made here, the visit 0 answer above all, would otherwise show up in later
        // records of the same patient.
        for (TTable *table : {m_fx.Form->SystemLookup, m_fx.Form->System, m_fx.Form->Problem,
                              m_fx.Form->NotesHistory})
            m_fx.Clear(*table);
    }

    // Characters outside Windows-1252 become "?", in the text and in the file alike; long
    // lines break by the shipped width table whatever the workstation's font.
    void charactersAndWrapping()
    {
        const QString plan = QStringLiteral("Zo\u00EB \u2603 caf\u00E9 \u20AC5");
        const qint64 recno = AddVisit(VisitA, QStringLiteral("000123"), {{"PLAN", plan}});
        const QString text = Signed(recno);
        QVERIFY(Lines(text).contains(QStringLiteral("    Zo\u00EB ? caf\u00E9 \u20AC5")));
        // The literal is split after \x80 because a hex escape takes every hex digit that follows;
        // written together, the 5 would become part of the escape. 0x80 is the euro sign in
        // Windows-1252.
        QVERIFY(Windows1252Bytes(text).contains("    Zo\xEB ? caf\xE9 \x80" "5\r\n"));

        QString words;
        for (int i = 0; i < 30; ++i)
            words += QStringLiteral("alpha%1 ").arg(i);
        const QStringList wrapped = WrapMemoLines(words.trimmed());
        QVERIFY(wrapped.size() > 1);
        // Joining the lines without anything between them must give back the whole text, so
        // wrapping neither drops nor adds a character.
        QCOMPARE(wrapped.join(QString()), words.trimmed());
        for (qsizetype i = 0; i < wrapped.size(); ++i) {
            const QString line = wrapped.at(i);
            // The blank at the break is left out of the measure, since it may hang over the edge.
            QVERIFY(RecordTextWidth(line.trimmed()) <= RecordMemoWidth);
            if (i + 1 < wrapped.size()) {
                QVERIFY2(line.endsWith(u' '), qPrintable(line));
                // The next word would not have fitted.
                const QString next = wrapped.at(i + 1).section(u' ', 0, 0);
                // A check against breaking too early: the line plus the next word must come to
                // more than the box width less 8 pixels.
                QVERIFY(RecordTextWidth(line + next) > RecordMemoWidth - 8);
            }
        }
        // Blanks inside a line take their width; at the break they stay on the line.
        const QString wide = u'a' + QString(130, u' ');
        // All 130 blanks stay on the first line even though they run past the edge, and only "b"
        // moves down. With 100 blanks everything still fits on one line.
        QCOMPARE(WrapMemoLines(wide + u'b'), (QStringList{wide, QStringLiteral("b")}));
        QCOMPARE(WrapMemoLines(u'a' + QString(100, u' ') + u'b').size(), 1);
        // A word longer than the box breaks inside itself.
        QCOMPARE(WrapMemoLines(QString(100, u'W')).size(), 3);
        // An empty text gives no line at all, and a line end at the very end does not open another
        // empty one.
        QCOMPARE(WrapMemoLines(QString()), QStringList());
        QCOMPARE(WrapMemoLines(QStringLiteral("a\r\n")), QStringList{"a"});
        // A lone CR or LF ends a line too; tabs stop every 32 pixels.
        QCOMPARE(WrapMemoLines(QStringLiteral("a\rb\nc\r\n\r\nd")),
                 (QStringList{"a", "b", "c", "", "d"}));
        // A tab runs to the next multiple of 32. Six letters end between 32 and 64, so the first
        // tab reaches 64 and the second 96.
        QCOMPARE(RecordTextWidth(QStringLiteral("a\t")), 32);
        QCOMPARE(RecordTextWidth(QStringLiteral("aaaaaa\t\t")), 96);

        // VisitA is about to be added again, so the earlier row has to go first.
        m_fx.Clear(*m_fx.Form->Visit);
        const qint64 second = AddVisit(VisitA, QStringLiteral("000123"), {{"PLAN", words}});
        const QString before = Signed(second);
        const QFont font = QApplication::font();
        // A far larger font is set for the whole application, so any measuring with it would move
        // the line breaks.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 30));
        const QString after = Signed(second);
        // The font is put back before the comparison, because a failing QCOMPARE leaves the
        // function at once.
        QApplication::setFont(font);
        QCOMPARE(after, before);
        // The block holds the heading and the wrapped lines, hence one more than the wrapping
        // alone.
        QVERIFY(Block(Lines(before), QStringLiteral("PLAN:")).size() == wrapped.size() + 1);
    }

    // Archive mode: the records of a date range go into the proposed file, back to back.
    void archiveFile()
    {
        AddVisit(VisitA, QStringLiteral("000123"), {{"PLAN", QStringLiteral("Zo\u00EB \u2603")}});
        AddVisit(VisitB, QStringLiteral("NEWBORN"));
        // This visit is one day past the range and must be missing from the file.
        AddVisit(VisitB + 1, QStringLiteral("000123"), {{"DATE_IN", QDate(2007, 6, 16)}});
        // The last day holds every patient of that day, whatever the code.
        if (!m_fx.Form->Patient->FindKey({QStringLiteral("~ZED")}))
            m_fx.Add(*m_fx.Form->Patient, {{"CODE", "~ZED"}, {"FIRSTNAME", "ZED"},
                                           {"LASTNAME", "LAST"}, {"CLIENTTYPE", "S"},
                                           {"CLIENT", "~ZED"}});
        // "~" sorts after the letters, so this patient would be lost if the upper limit compared
        // patient codes as well as dates.
        AddVisit(VisitB + 2, QStringLiteral("~ZED"));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("out.txt"));
        QString proposed;
        TDialogRecorder dialogs;
        // Cancelling the save dialog writes nothing and says nothing.
        QString cancelled;
        // The answers are used in the order they are given: the first OK click gets the refusal,
        // the second the accepted file.
        dialogs.Answer([&cancelled](QDialog &dialog) {
            cancelled = static_cast<QFileDialog &>(dialog).selectedFiles().value(0);
            return int(QDialog::Rejected);
        });
        dialogs.Answer([&](QDialog &dialog) {
            auto &save = static_cast<QFileDialog &>(dialog);
            proposed = QFileInfo(save.selectedFiles().value(0)).fileName();
            // The proposed name is noted first, then the selection is turned to the temporary
            // folder so nothing is written elsewhere.
            save.selectFile(target);
            return int(QDialog::Accepted);
        });
        TPrintVisitForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TPrintVisitForm> owner(form);
        // No visit is set and the OK button is shown, which is the state archive mode starts from.
        form->BitBtnOK->show();
        form->FormSetup();
        form->FormShow();
        const QTabWidget *tabs = form->PageControl1;
        QStringList reachable;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                reachable << tabs->widget(i)->objectName();
        QCOMPARE(reachable,
                 (QStringList{"TabSheetPrintOptions", "TabSheetRanges", "TabSheetHipaa"}));
        // isVisibleTo asks whether the button would show once its form does. The form itself is
        // never shown here, so isVisible would be false for any button.
        QVERIFY(!form->BitBtnPrint->isVisibleTo(form));
        form->MaskEditDate1->setText(QStringLiteral("06/15/2007"));
        form->MaskEditDate2->setText(QStringLiteral("06/15/2007"));
        {
            TMessageRecorder messages;
            form->BitBtnOKClick();
            QCOMPARE(messages.Count(), 0);
            // One dialog so far shows that the save dialog did open and was cancelled, not that
            // the click did nothing.
            QCOMPARE(dialogs.Count(), 1);
            QVERIFY(!cancelled.isEmpty());
            QVERIFY(!QFile::exists(cancelled));
        }
        // The save dialog asked about replacing a file: no second question.
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // The file starts out longer than the three records of roughly 800 bytes, so writing over
        // it without cutting it short would leave a tail of x that the byte comparison finds.
        earlier.write(QByteArray(4000, 'x'));
        earlier.close();
        {
            TMessageRecorder messages;
            form->BitBtnOKClick();
            QCOMPARE(messages.Count(), 0);
        }
        // The name is VR with the date as month, day and two-digit year: 06/15/2007 gives 061507.
        QCOMPARE(proposed, QStringLiteral("VR061507.txt"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        TVisitRecordWriter writer;
        // The expected text comes from the writer with the sections that blank options give, the
        // same state the dialog read.
        writer.Sections = TVisitRecordSections::FromOptions(QString());
        QString expected;
        writer.Date1 = writer.Date2 = QDate(2007, 6, 15);
        writer.WriteRange([&expected](const QString &line) { expected += line + "\r\n"; });
        QCOMPARE(bytes, Windows1252Bytes(expected));
        // The three are VisitA, VisitB and the ~ZED visit, all on 15 June.
        QCOMPARE(bytes.count("PATIENT VISIT RECORD"), 3);
        QVERIFY(bytes.contains("PATIENT ID: ~ZED\r\n"));
        QVERIFY(bytes.contains("    Zo\xEB ?\r\n"));
        // The last heading of one record is followed directly by the first line of the next, with
        // no separator or blank line between them.
        QVERIFY2(bytes.contains("PROCEDURES:\r\nPATIENT VISIT RECORD\r\n"), bytes.constData());
        QVERIFY(!bytes.contains("06/16/2007"));
    }

    void dialogDefaults()
    {
        TPrintVisitForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TPrintVisitForm> owner(form);
        form->VisitNumber = VisitA;
        form->PatientCode = QStringLiteral("000123");
        form->FormSetup();
        form->FormShow();
        // With blank options these boxes start checked, while those in the next loop start clear.
        const QList<QCheckBox *> on{form->CheckBoxComplaint, form->CheckBoxVitals,
                                    form->CheckBoxWellHistory, form->CheckBoxGuidance,
                                    form->CheckBoxPhysical, form->CheckBoxDx,
                                    form->CheckBoxAssess, form->CheckBoxPlan, form->CheckBoxCPT,
                                    form->CheckBoxNotes, form->CheckBoxLogo, form->CheckBoxSig};
        for (QCheckBox *box : on)
            QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
        for (QCheckBox *box : {form->CheckBoxSocHist, form->CheckBoxFamHist,
                               form->CheckBoxAllergy, form->CheckBoxProblem,
                               form->CheckBoxAllNotes, form->CheckBoxImm, form->CheckBoxImages})
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        QVERIFY(form->CheckBoxDefault->isChecked());
        QCOMPARE(form->PrintOrder(), DefaultPrintOrder());
        // Clearing the default box fills in ENCOUNTER as the form code, and checking it again
        // empties the edit.
        form->CheckBoxDefault->click();
        QCOMPARE(form->MaskEditReport->text(), QStringLiteral("ENCOUNTER"));
        form->CheckBoxDefault->click();
        QCOMPARE(form->MaskEditReport->text(), QString());

        // The order: moved, saved, then emptied row by row and saved empty.
        form->StringGrid1->setCurrentCell(2, 1);
        form->ButtonTop->click();
        form->ButtonSave->click();
        // The table has to be reread to see what the dialog saved.
        m_fx.Form->Firm->Refresh();
        QStringList moved = DefaultPrintOrder();
        // Row 2 is the third entry; the top button puts it first and shifts the two above it down.
        // The order is stored as one text with an entry per line.
        moved.move(2, 0);
        QCOMPARE(m_fx.Form->Firm->FieldByName("VISIT_OPT").AsString(), moved.join("\r\n"));
        {
            // A second dialog proves that the order comes from the stored text and not from the
            // first dialog's grid.
            TPrintVisitForm next;
            next.FormShow();
            QCOMPARE(next.PrintOrder(), moved);
        }
        for (int i = 0; i < 21; ++i)
            form->ButtonDelete->click();
        // The grid never goes below one row, so an emptied order is one empty string, not an empty
        // list.
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(form->PrintOrder(), QStringList{QString()});
        form->ButtonSave->click();
        m_fx.Form->Firm->Refresh();
        QCOMPARE(m_fx.Form->Firm->FieldByName("VISIT_OPT").AsString(), QString());
        TPrintVisitForm next;
        next.FormShow();
        // An order saved empty counts as none, so the next dialog starts with the default again.
        QCOMPARE(next.PrintOrder(), DefaultPrintOrder());
    }

    // The Ranges tab's edits: the spin buttons step a date by a day, the provider and
    // custom-code edits offer the record the typed text finds, and [F5] opens their lists.
    void editsHelpTyping()
    {
        TPrintVisitForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TPrintVisitForm> owner(form);
        form->BitBtnOK->show();
        form->FormSetup();
        form->show();
        // The form is shown and made active because the focus changes and key presses below depend
        // on it.
        QApplication::setActiveWindow(form);
        form->PageControl1->setCurrentWidget(form->TabSheetRanges);

        // The buttons are looked up by object name. A QVERIFY2 inside the lambda returns from the
        // lambda only, so a missing button is recorded as a failure and the test carries on.
        const auto spin = [form](const char *name) {
            QToolButton *button = form->findChild<QToolButton *>(QLatin1String(name));
            QVERIFY2(button, name);
            button->click();
        };
        form->MaskEditDate1->setText(QStringLiteral("06/15/2007"));
        spin("SpinButtonUpDate1");
        QCOMPARE(form->MaskEditDate1->text(), QStringLiteral("06/16/2007"));
        form->MaskEditDate2->setText(QStringLiteral("03/01/2008"));
        spin("SpinButtonDownDate2");
        // 2008 is a leap year, so the day before 1 March is 29 February.
        QCOMPARE(form->MaskEditDate2->text(), QStringLiteral("02/29/2008"));
        spin("SpinButtonDownDate1");
        spin("SpinButtonDownDate1");
        QCOMPARE(form->MaskEditDate1->text(), QStringLiteral("06/14/2007"));

        // Type-ahead on a provider: leaving the edit takes the code offered.
        form->MaskEditProvider1->setFocus();
        // Typing in lower case must still find RJONES. The code is only offered in the panel until
        // the focus leaves the edit.
        QTest::keyClicks(form->MaskEditProvider1, QStringLiteral("rj"));
        QVERIFY(form->AutoFill.PanelAutoFill->isVisible());
        QCOMPARE(AutoFillValue, QStringLiteral("RJONES"));
        form->MaskEditProvider2->setFocus();
        QCOMPARE(form->MaskEditProvider1->text(), QStringLiteral("RJONES"));
        QVERIFY(!form->AutoFill.PanelAutoFill->isVisible());

        // [F5] in the first provider edit: the list's pick, also into the blank second edit.
        form->MaskEditProvider1->clear();
        // The second edit has to be blank, since the pick is copied only into a blank one.
        form->MaskEditProvider2->clear();
        int picks = 0;
        SetEmployeePicker([&picks](QWidget *, bool, QString &code) {
            ++picks;
            code = QStringLiteral("RJONES");
            return true;
        });
        form->MaskEditProvider1->setFocus();
        QTest::keyClick(form->MaskEditProvider1, Qt::Key_F5);
        // The picker refers to the local counter, so it is removed before any check can leave the
        // function.
        SetEmployeePicker({});
        QCOMPARE(picks, 1);
        QCOMPARE(form->MaskEditProvider1->text(), QStringLiteral("RJONES"));
        QCOMPARE(form->MaskEditProvider2->text(), QStringLiteral("RJONES"));
        QCOMPARE(QApplication::focusWidget(), form->MaskEditProvider2);

        // The custom form code: type-ahead on the report definitions, [F5] the report list.
        RegisterReportForms();
        m_fx.Add(*m_fx.Form->ReportHeader,
                 {{"CODE", "ENCVISIT"}, {"TYPE", "C"}, {"DESC", "Visit form"}});
        form->PageControl1->setCurrentWidget(form->TabSheetPrintOptions);
        // Clearing the default box puts ENCOUNTER into the edit, which is why it is emptied again
        // before typing.
        form->CheckBoxDefault->click();
        form->MaskEditReport->setFocus();
        form->MaskEditReport->clear();
        QTest::keyClicks(form->MaskEditReport, QStringLiteral("encv"));
        QVERIFY(form->AutoFill.PanelAutoFill->isVisible());
        QCOMPARE(AutoFillValue, QStringLiteral("ENCVISIT"));
        form->MaskEditReport->setText(QStringLiteral("ENCV"));
        TDialogRecorder dialogs;
        // The answer presses OK on the list as it stands, so the row taken must be the one found
        // from the text ENCV.
        dialogs.Answer([](QDialog &dialog) {
            auto &list = static_cast<TReportListForm &>(dialog);
            list.BitBtnOKClick();
            return list.result();
        });
        QTest::keyClick(form->MaskEditReport, Qt::Key_F5);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(form->MaskEditReport->text(), QStringLiteral("ENCVISIT"));
        m_fx.Clear(*m_fx.Form->ReportHeader);
    }

    // Every Preview keeps the sections chosen, so the next signed record follows them; the
    // signed print goes to its hook instead.
    void previewKeepsTheSections()
    {
        const qint64 recno = AddVisit(VisitA, QStringLiteral("000123"));
        TPrintVisitForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TPrintVisitForm> owner(form);
        form->VisitNumber = VisitA;
        form->PatientCode = QStringLiteral("000123");
        form->FormSetup();
        // Hiding the Ranges tab makes the dialog work on the single visit set above rather than on
        // a date range.
        form->PageControl1->setTabVisible(form->PageControl1->indexOf(form->TabSheetRanges), false);
        form->FormShow();
        form->CheckBoxVitals->setChecked(false);
        {
            TMessageRecorder messages;
            // The global is cleared first, so the check after the click proves that this Preview
            // made the report window.
            ReportForm = nullptr;
            form->BitBtnPreview->click();
            QCOMPARE(messages.Count(), 0);
            QVERIFY(ReportForm);
            ReportForm->close();
            // Deferred deletes normally wait for the event loop. Sending them here removes the
            // closed window before the test goes on.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        m_fx.Form->Firm->Refresh();
        TPracticeOptionSet options;
        options.Load();
        // mid(57, 12) covers positions 58 to 69. The blank in second place is position 59, the
        // vitals box cleared above; the others stay chosen.
        QCOMPARE(options.Options().mid(57, 12), QStringLiteral("X XXXXXXXXXX"));
        QCOMPARE(options.Options().mid(85, 2), QStringLiteral("  "));
        // The signed record reads the options anew, so it must follow what the Preview stored.
        const QStringList lines = Lines(Signed(recno));
        QVERIFY(!lines.contains(QStringLiteral("VITALS:")));
        QVERIFY(lines.contains(QStringLiteral("DIAGNOSTIC STUDIES:")));

        // The signed print: its hook, with the pressed button, and no section saved.
        SetOptions(QString());
        form->CheckBoxDS->setChecked(true);
        // The signature box, which starts checked by default, must be clear once the signed print
        // is chosen.
        QVERIFY(!form->CheckBoxSig->isChecked());
        bool preview = false;
        int calls = 0;
        // The flag passed to the hook is true for Preview and false for Print; the two clicks
        // below check one each.
        TPrintVisitForm::PrintArchivedEncounterHook = [&](TPrintVisitForm &, bool p) {
            preview = p;
            ++calls;
        };
        form->BitBtnPreview->click();
        QCOMPARE(calls, 1);
        QVERIFY(preview);
        form->BitBtnPrint->click();
        // The hook is static and refers to locals of this test, so it must not outlive them.
        TPrintVisitForm::PrintArchivedEncounterHook = nullptr;
        QCOMPARE(calls, 2);
        QVERIFY(!preview);
        m_fx.Form->Firm->Refresh();
        options.Load();
        // The options were blanked before the signed print and must still be blank, unlike after
        // the ordinary Preview.
        QCOMPARE(options.Options().trimmed(), QString());

        // A visit that is not on file.
        form->VisitNumber = VisitB;
        TMessageRecorder messages;
        form->BitBtnPreview->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid visit selected."));
        // With the Ranges tab: a date range without visits.
        form->PageControl1->setTabVisible(form->PageControl1->indexOf(form->TabSheetRanges), true);
        form->MaskEditDate1->setText(QStringLiteral("01/01/2001"));
        form->MaskEditDate2->setText(QStringLiteral("01/31/2001"));
        form->BitBtnPrint->click();
        QCOMPARE(messages.Last().text, QStringLiteral("No medical records found."));
    }

    // The plan panel's button opens the dialog on the open visit, with what was typed stored
    // first; the main menu's command opens it in archive mode.
    void callersOpenTheDialog()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("000123"), {{"EMPLOYEE", "RJONES"}});
        TEMRForm *emr = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*emr, VisitA));
        emr->ButtonAssessmentClick();
        QCOMPARE(emr->CurrentPanel, emr->PanelPlan);
        // The text is only typed into the box here; nothing in the test posts it.
        emr->PanelPlan->DBMemoPlan->setPlainText(QStringLiteral("Rest."));
        QString caption, plan;
        bool rangesShown = true;
        qint64 visit = 0;
        {
            TDialogRecorder dialogs;
            dialogs.Answer([&](QDialog &dialog) {
                auto &form = static_cast<TPrintVisitForm &>(dialog);
                caption = form.windowTitle();
                visit = form.VisitNumber;
                rangesShown = form.PageControl1->isTabVisible(
                    form.PageControl1->indexOf(form.TabSheetRanges));
                // The answer runs while the dialog is open, so reading the visit table at this
                // moment shows whether the typed plan was stored before the dialog came up.
                plan = m_fx.Visit(VisitA).value("PLAN").toString();
                return 0;
            });
            emr->PanelPlan->ButtonPlanPrint->click();
            QCOMPARE(dialogs.Count(), 1);
        }
        QCOMPARE(caption, QStringLiteral("Print Patient Encounter Form"));
        QCOMPARE(visit, VisitA);
        // Opened on one visit, the dialog must not offer the Ranges tab.
        QVERIFY(!rangesShown);
        QCOMPARE(plan, QStringLiteral("Rest."));
        TEMRForm *closing = emr;
        m_fx.Close(closing);

        TMainForm mainForm;
        bool archive = false;
        TDialogRecorder dialogs;
        dialogs.Answer([&](QDialog &dialog) {
            auto &form = static_cast<TPrintVisitForm &>(dialog);
            caption = form.windowTitle();
            // Archive mode is recognised by its buttons: OK is there and Print is not.
            archive =
                form.BitBtnOK->isVisibleTo(&form) && !form.BitBtnPrint->isVisibleTo(&form);
            return 0;
        });
        // The command is run by its name, without a click on the menu.
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuExportEncounters")));
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(caption, QStringLiteral("Archive Patient Encounters"));
        QVERIFY(archive);
    }
};

QTEST_MAIN(TstVisitRecord)
#include "tst_visitrecord.moc"
