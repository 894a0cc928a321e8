/*
 * Drives the real EMR window through its buttons and panels and checks what the exam panel shows
 * against what ends up in the tables. A test seeds template and visit rows through the shared
 * fixture, opens a window on the visit, works the panel, then reads the findings back with a
 * cursor of its own, so a note that only reached the screen does not pass. The visit row has to
 * exist before the window is made, because the window is given its record number. The fixture's
 * tables are shared by the whole run: some are emptied before each test, while patients, lookup
 * rows and medications carry over.
 */
#include "emrfixture.h"

#include "emr/examform.h"
#include "emr/examrules.h"
#include "framework/lookuplist.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

// Exam templates on the EMR screen: the code chosen on entering, the notes built from
// template words and stored one findings row per system, the code changes, the pick lists
// and the exam form.

namespace {

// VisitA is the visit the window works on. EarlierVisit has the lower number, so findings stored
// under it count as earlier notes of the same patient.
constexpr qint64 VisitA = 30000005;
constexpr qint64 EarlierVisit = 30000002;

QString Cell(const QTableWidget *grid, int row, int column)
{
    // A grid cell that was never filled has no item, so the null check turns it into an empty
    // string. A blank cell and a missing one therefore compare alike.
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for its namesake. The helpers above the slots are private, not slots, so they are not run as
// tests.
class TstExam : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // The kind goes into EXAM_TYPE and groups the codes: the drop button's menu is asked for one
    // kind, so codes of the same kind can be swapped for one another there.
    void AddExam(const char *code, const char *kind)
    {
        m_fx.Add(*m_fx.Form->ExamLookup, {{"CODE", code}, {"DESC", QStringLiteral("%1 desc").arg(code)},
                                          {"EXAM_TYPE", kind}});
    }

    // SYS_ORDER decides the row a system gets in the exam grid, and with it the index into the
    // panel's lists of codes and notes.
    void AddSystem(const char *exam, const char *code, const char *desc, int order)
    {
        m_fx.Add(*m_fx.Form->SystemLookup, {{"CODE", code}, {"DESC", desc}, {"EXAM", exam},
                                            {"SYS_ORDER", order}, {"REQUIRED", false}});
    }

    void AddWord(const char *exam, const char *system, const char *word,
                 const char *expanded = "", int line = 1)
    {
        m_fx.Add(*m_fx.Form->System, {{"VISIT", 0}, {"EXAM_TYPE", exam}, {"CODE", system},
                                      {"CATEGORY", "1"}, {"LINE", line}, {"DESC", word},
                                      {"NOTES", expanded}});
    }

    // Puts a note straight into the table, for the patient SMITH only. Call it before the window
    // opens or the exam is entered, so that the panel finds the row when it loads.
    void AddFinding(qint64 visit, const char *exam, const char *system, const char *note)
    {
        m_fx.Add(*m_fx.Form->System, {{"VISIT", visit}, {"PATIENT", "SMITH"}, {"EXAM_TYPE", exam},
                                      {"CODE", system}, {"NOTES", note}});
    }

    // The stored findings of a patient as "visit/exam/system=note", in key order.
    QStringList Findings(const QString &patient = QStringLiteral("SMITH"))
    {
        // A separate cursor with copied settings leaves the position of the window's own table
        // alone and reads what was really stored. The VISIT index fixes the order of the rows,
        // which the exact list comparisons in the tests depend on.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->System);
        cursor.SetIndexName(QStringLiteral("VISIT"));
        cursor.Open();
        QStringList rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            // Template words carry no patient, so this test also drops them from the result. A
            // finding stored under visit 0 for a patient is kept, which is how the history test
            // can see its row.
            if (cursor.FieldByName(QStringLiteral("PATIENT")).AsString().trimmed() != patient)
                continue;
            // The codes are trimmed of padding but the note is not, since trailing line breaks and
            // tabs are part of what the tests compare. The three strings go in with one arg call,
            // so a percent sign inside a note is not taken for a place marker.
            rows << QStringLiteral("%1/%2/%3=%4")
                        .arg(cursor.FieldByName(QStringLiteral("VISIT")).AsInteger())
                        .arg(cursor.FieldByName(QStringLiteral("EXAM_TYPE")).AsString().trimmed(),
                             cursor.FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                             cursor.FieldByName(QStringLiteral("NOTES")).AsString());
        }
        return rows;
    }

    // The screen on a visit of the patient, on its physical exam.
    TEMRForm *OpenExam(const QString &patient = QStringLiteral("SMITH"),
                       const QVariantMap &values = {})
    {
        // The visit must be stored first: its record number is what the window is told to open.
        // The values are extra visit fields, for example a stored EXAM code that decides the
        // template shown.
        const qint64 recno = m_fx.AddVisit(VisitA, patient, values);
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->SpeedButtonCurrentClick();
        form->PanelVitals->ButtonExam->click();
        // The exam button on the vitals panel leads to the HPI section, so a second click is
        // needed to reach the physical exam. The caller owns the closing of the returned window
        // through the fixture.
        form->PanelExam->SpeedButtonExam->click();
        return form;
    }

    static int RowOf(TEMRForm *form, const QString &system)
    {
        // The position in ExamCodes is also the grid row and the index into ExamNotes. A system
        // that the current template lacks gives -1, which is no valid index, so ask only for
        // systems of the code being shown.
        return int(form->PanelExam->ExamCodes.indexOf(system));
    }

    static void SelectSystem(TEMRForm *form, const QString &system)
    {
        form->PanelExam->StringGridExam->setCurrentCell(RowOf(form, system), 0);
    }

    // A word grid click on the fixed entry.
    static void ClickEntry(TEMRForm *form, const QString &entry)
    {
        // Columns 0 to 3 of the word grid hold template words and column 4 the fixed entries, in
        // the order of FixedEntries. The index in that list is thus the row to click; [Return],
        // for one, sits in row 14.
        const int row = int(ExamRules::FixedEntries().indexOf(entry));
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), row, 4);
    }

private slots:
    void initTestCase()
    {
        // A skip here skips the whole test class, so without the engine the run ends as skipped
        // and not as failed.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // The birth dates sit close to the age limits and fit the test rows only for a reference
        // date from 15 to 19 June 2007. AGE14 turns 14 and TODDLER reaches 18 months on the 15th,
        // and CHILD would go from 107 to 108 months on the 20th. Moving the practice's date means
        // moving these dates as well.
        const QList<std::pair<const char *, QDate>> patients{
            {"AGE13", QDate(1994, 1, 10)}, {"AGE14", QDate(1993, 6, 15)},
            {"NEWBORN", QDate(2007, 6, 1)}, {"INFANT", QDate(2007, 3, 10)},
            {"TODDLER", QDate(2005, 12, 15)}, {"TEEN", QDate(1993, 6, 1)},
            {"CHILD", QDate(1998, 6, 20)}};
        for (const auto &[code, born] : patients)
            m_fx.Add(*m_fx.Form->Patient, {{"CODE", code}, {"LASTNAME", code}, {"FULLNAME", code},
                                           {"BIRTHDATE", born}, {"CLIENTTYPE", "S"},
                                           {"CLIENT", code}});
    }
    void cleanupTestCase() { m_fx.Stop(); }
    // Runs before each test and before each data row. It empties only the tables listed, so a test
    // that depends on lookup rows or medications has to prepare those itself; the patients added
    // at the start stay for the whole run.
    void init()
    {
        for (TTable *table : {m_fx.Form->Visit, m_fx.Form->System, m_fx.Form->SystemLookup,
                              m_fx.Form->ExamLookup, m_fx.Form->MedicalRecord})
            m_fx.Clear(*table);
        // Security is switched off again for each test, so the access rules do not decide what a
        // panel lets the test do.
        m_fx.SecurityOff();
        // These codes must be on file for the panel to choose them by age or history. HIST001 and
        // HIST108 are missing here because only the plain rule functions are asked for them.
        for (const char *code : {"HPI", "REVIEW", "PHYSICAL", "EXAM00", "EXAM01", "EXAM05",
                                 "EXAM13", "EXAM14", "HIST018", "HIST084", "HIST204"})
            AddExam(code, "PHYS");
        AddExam("PHYS2", "PHYS");
        AddSystem("PHYSICAL", "GEN", "GENERAL:", 1);
        AddSystem("PHYSICAL", "HEENT", "HEENT:", 2);
        // The blanks around this description are deliberate test data, as is the lack of a word
        // for DIET: there is nothing that All Normal could fill in for it.
        AddSystem("PHYSICAL", "DIET", " diet: ", 3);
        AddSystem("PHYSICAL", "CHEST", "Chest:", 4);
        AddSystem("PHYSICAL", "SKIN", "Skin:", 5);
        // HEENT belongs to both templates under different descriptions, while CHEST exists only in
        // PHYSICAL and ABD only in PHYS2. The tests that change the code use this to tell a
        // carried note from a dropped one.
        AddSystem("PHYS2", "HEENT", "Head:", 1);
        AddSystem("PHYS2", "ABD", "Abdomen:", 2);
        AddWord("PHYSICAL", "GEN", "well");
        AddWord("PHYSICAL", "HEENT", "normal", "within normal limits");
        AddWord("PHYSICAL", "HEENT", "red", "", 2);
        AddWord("PHYSICAL", "CHEST", "clear");
        AddWord("PHYSICAL", "SKIN", "dry");
    }

    // The rule functions are called while the rows are built, so each row already holds the result
    // and the test itself only compares two strings.
    void unitRules_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        using namespace ExamRules;
        // The arguments are full years and remaining months. Months matter in the first year: 0
        // years 0 months gives EXAM00 and 0 years 3 months gives EXAM01, while 5 years 11 months
        // still counts as 5 and gives EXAM05.
        QTest::newRow("13 years") << AgeExamCode(13, 5) << "EXAM13";
        QTest::newRow("14 years") << AgeExamCode(14, 0) << "EXAM14";
        QTest::newRow("newborn") << AgeExamCode(0, 0) << "EXAM00";
        QTest::newRow("3 months") << AgeExamCode(0, 3) << "EXAM01";
        QTest::newRow("5 years") << AgeExamCode(5, 11) << "EXAM05";
        QTest::newRow("history 1 month") << WellPatientHistoryCode(1) << "HIST001";
        QTest::newRow("history 18 months") << WellPatientHistoryCode(18) << "HIST018";
        // History codes stand for age bands named by their lower end, counted in months. 107
        // months falls back to HIST084, 167 months to HIST108, and at 168 months the code jumps to
        // HIST204.
        QTest::newRow("history 107 months") << WellPatientHistoryCode(107) << "HIST084";
        QTest::newRow("history 167 months") << WellPatientHistoryCode(167) << "HIST108";
        QTest::newRow("history 168 months") << WellPatientHistoryCode(168) << "HIST204";
        // The second argument says whether the text stands at the start of a line. If not, a space
        // goes before the word: red and clear give "red clear", whereas after a line break no
        // space is added. The word is trimmed first, and the expanded text, if there is one,
        // replaces it.
        QTest::newRow("expanded text wins") << AppendWord("", true, "normal", "within normal limits")
                                            << "within normal limits";
        QTest::newRow("word after a word") << AppendWord("red", false, " clear ", "") << "red clear";
        QTest::newRow("word at a line start") << AppendWord("red\r\n", true, "clear", "")
                                              << "red\r\nclear";
        QTest::newRow("return") << AppendFixedEntry("red", "[Return]") << "red\r\n";
        QTest::newRow("tab") << AppendFixedEntry("red", "[Tab]") << "red\t";
        // The comma entry brings its own trailing space. A word clicked after it adds a further
        // one, which is why the note built in a later test has two spaces after its comma.
        QTest::newRow("comma") << AppendFixedEntry("red", ",") << "red, ";
    }
    void unitRules()
    {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    // The exam window opened by "HPI/ROS/E&xam..." in a window shown for the first time: the
    // word grid's four word columns share its width, the entries take the rest.
    void wordGridLaidOutAtFirstShow()
    {
        AddSystem("HPI", "ONSET", "Onset:", 1);
        AddSystem("HPI", "COURSE", "Course:", 2);
        AddWord("HPI", "ONSET", "sudden");
        AddWord("HPI", "ONSET", "gradual", "", 2);
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        // The column widths depend on the real viewport size, so the window has to be on screen
        // before the exam panel is opened. Waiting for exposure gives the layout time to settle
        // before the mouse click.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->SpeedButtonCurrentClick();
        QTest::mouseClick(form->PanelVitals->ButtonExam, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        // Entering from the vitals panel selects the HPI section, which is why the HPI systems and
        // words were added above.
        QVERIFY(form->PanelExam->SpeedButtonHPI->isChecked());
        QTableWidget *words = form->PanelExam->StringGridExam1;
        QVERIFY(words->isVisible());
        const int width = words->viewport()->width();
        // Guards the checks below against a grid that has not been laid out yet, where tiny widths
        // would say nothing about the sharing.
        QVERIFY(width > 300);
        // Each word column gets the width divided by 4.5, and the fixed entries get what is left
        // less 5 pixels. A viewport of 450 gives four columns of 100 and a last one of 45. Taking
        // the rounded width four times keeps the sum right when the division is not even.
        for (int c = 0; c < 4; ++c)
            QCOMPARE(words->columnWidth(c), qRound(width / 4.5));
        QCOMPARE(words->columnWidth(4), width - 4 * qRound(width / 4.5) - 5);
        QTableWidget *systems = form->PanelExam->StringGridExam;
        QCOMPARE(systems->columnWidth(0), qRound(systems->viewport()->width() / 2.0));
        m_fx.Close(form);
    }

    // The section number picks the button to press: 1 for HPI, 2 for ROS, 3 for the physical exam.
    // The visit map holds the fields stored on the visit before the window opens.
    void entryCodes_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<int>("section");
        QTest::addColumn<QVariantMap>("visit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("13 years") << "AGE13" << 3 << QVariantMap{} << "EXAM13";
        QTest::newRow("14 years") << "AGE14" << 3 << QVariantMap{} << "EXAM14";
        QTest::newRow("0 years 0 months") << "NEWBORN" << 3 << QVariantMap{} << "EXAM00";
        QTest::newRow("0 years 3 months") << "INFANT" << 3 << QVariantMap{} << "EXAM01";
        // A code stored on the visit wins over the one chosen by age: AGE13 would otherwise get
        // EXAM13.
        QTest::newRow("stored exam code") << "AGE13" << 3 << QVariantMap{{"EXAM", "PHYS2"}}
                                          << "PHYS2";
        // BOGUS has no row among the exam codes, so the section falls back to its standard code
        // instead of showing an empty template.
        QTest::newRow("ROS not on file") << "SMITH" << 2 << QVariantMap{{"ROS", "BOGUS"}}
                                         << "REVIEW";
        QTest::newRow("HPI blank") << "SMITH" << 1 << QVariantMap{} << "HPI";
    }
    void entryCodes()
    {
        QFETCH(QString, patient);
        QFETCH(int, section);
        QFETCH(QVariantMap, visit);
        QFETCH(QString, expected);
        const qint64 recno = m_fx.AddVisit(VisitA, patient, visit);
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->SpeedButtonCurrentClick();
        form->PanelVitals->ButtonExam->click();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        (section == 1 ? form->PanelExam->SpeedButtonHPI : section == 2 ? form->PanelExam->SpeedButtonROS
                                                            : form->PanelExam->SpeedButtonExam)
            ->click();
        // The code in the panel and the one the form remembers as shown must agree, since a later
        // change of code has to know which template the notes on screen belong to.
        QCOMPARE(form->PanelExam->ExamCode(), expected);
        QCOMPARE(form->ExamShownCode, expected);
        m_fx.Close(form);
    }

    void wellPatientHistory_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("expected");
        // TODDLER is 1 year and 6 months old, which makes 12 + 6 = 18 months. The history is
        // chosen by months in all, unlike the exam code with its separate years and months.
        QTest::newRow("1 year 6 months") << "TODDLER" << "HIST018";
        QTest::newRow("168 months") << "TEEN" << "HIST204";
        QTest::newRow("107 months") << "CHILD" << "HIST084";
    }
    void wellPatientHistory()
    {
        QFETCH(QString, patient);
        QFETCH(QString, expected);
        const qint64 recno = m_fx.AddVisit(VisitA, patient);
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        // This way in goes through the patient's history and not through the visit, so the panel
        // works with visit 0 although the window was opened on a visit.
        form->SpeedButtonHistoryClick();
        form->PanelMH5->WellPatientHistoryClick();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        QCOMPARE(form->PanelExam->ExamCode(), expected);
        QCOMPARE(form->ExamVisit, 0);
        // Outside a visit the section buttons are hidden and the code reads as a visit type.
        QVERIFY(form->PanelExam->SpeedButtonHPI->isHidden());
        QCOMPARE(form->PanelExam->LabelExamCode->text(), QStringLiteral("Visit Type"));
        m_fx.Close(form);
    }

    void historyNotesAreStoredOutsideTheVisit()
    {
        AddSystem("HIST018", "SLEEP", "Sleep:", 1);
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("TODDLER"));
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->SpeedButtonHistoryClick();
        form->PanelMH5->WellPatientHistoryClick();
        // Setting the text alone does not move it into the notes; the handler for leaving the memo
        // does. It is called directly because no focus change takes place here. No system is
        // selected first, so the text goes to the only one of the template.
        form->PanelExam->MemoExam->setPlainText(QStringLiteral("sleeps well"));
        form->PanelExam->ExamMemoExit(form->PanelExam->PanelExamView());
        form->PanelExam->ButtonExamOK->click();
        // Without a visit or a target field, OK goes back to the history.
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        QCOMPARE(Findings(QStringLiteral("TODDLER")), QStringList{"0/HIST018/SLEEP=sleeps well"});
        // The note is stored under visit 0, yet the visit the window stands on is marked as well.
        QCOMPARE(m_fx.Visit(VisitA).value("SYNC_STAT").toInt(), 2);
        m_fx.Close(form);
    }

    void setupRowsOnAnEmptyLookup()
    {
        // Only this test empties the lookup table. The findings table is emptied too, because the
        // words added before each test would hide whether entering the exam creates its own setup
        // rows.
        m_fx.Clear(*m_fx.Form->Lookup);
        m_fx.Clear(*m_fx.Form->System);
        TEMRForm *form = OpenExam();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        TTable lookup;
        CloneTableSettings(lookup, *m_fx.Form->Lookup);
        lookup.SetIndexName(QStringLiteral("KEY"));
        lookup.Open();
        QStringList rows;
        for (lookup.First(); !lookup.Eof(); lookup.Next())
            rows << QStringLiteral("%1/%2/%3/%4")
                        .arg(lookup.FieldByName(QStringLiteral("TYPE")).AsString().trimmed(),
                             lookup.FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                             lookup.FieldByName(QStringLiteral("DESC1")).AsString(),
                             lookup.FieldByName(QStringLiteral("DESC2")).AsString());
        // The rows are sorted as text, so type 12 comes before type 9. The expected list below has
        // to keep that order.
        rows.sort();
        QCOMPARE(rows, (QStringList{"12/HPI001/E/M Elements/HPI",
                                    "9/HPI/History of Present Illness/1", "9/PHYSICAL//",
                                    "9/REVIEW//"}));
        TTable words;
        CloneTableSettings(words, *m_fx.Form->System);
        words.SetIndexName(QStringLiteral("CODE"));
        words.Open();
        // After the clearing above, the single row can only come from entering the exam. It is a
        // template word, since it is stored under visit 0.
        QCOMPARE(words.RecordCount(), 1);
        words.First();
        QCOMPARE(words.FieldByName(QStringLiteral("VISIT")).AsInteger(), 0);
        QCOMPARE(words.FieldByName(QStringLiteral("EXAM_TYPE")).AsString().trimmed(), QStringLiteral("HPI"));
        QCOMPARE(words.FieldByName(QStringLiteral("CODE")).AsString().trimmed(), QStringLiteral("HPI001"));
        QCOMPARE(words.FieldByName(QStringLiteral("DESC")).AsString(), QStringLiteral("*Location"));
        QCOMPARE(words.FieldByName(QStringLiteral("CATEGORY")).AsString(), QStringLiteral("1"));
        m_fx.Close(form);
        // Entering again adds nothing.
        form = OpenExam(QStringLiteral("DOE"));
        m_fx.Close(form);
        // The second window wrote through its own tables, so the open cursor is refreshed before
        // counting. Without that an added row could go unnoticed.
        words.Refresh();
        QCOMPARE(words.RecordCount(), 1);
    }

    void buildingAndSavingNotes()
    {
        TEMRForm *form = OpenExam();
        // Nothing is stored on the visit yet, so SMITH gets the code for the age. The tests then
        // switch to PHYSICAL, the template that has systems and words here.
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("EXAM05"));
        // Setting the code and calling the picked handler together stand for a choice in the combo
        // box. The handler is what loads the systems and notes of the new code.
        form->PanelExam->SetExamCode(QStringLiteral("PHYSICAL"));
        form->PanelExam->ComboBoxExamPicked();
        // The systems come in SYS_ORDER and not by code, where CHEST would be first.
        QCOMPARE(form->PanelExam->ExamCodes, (QStringList{"GEN", "HEENT", "DIET", "CHEST", "SKIN"}));

        SelectSystem(form, QStringLiteral("HEENT"));
        QCOMPARE(Cell(form->PanelExam->StringGridExam1, 0, 0), QStringLiteral("normal"));
        QCOMPARE(Cell(form->PanelExam->StringGridExam1, 14, 4), QStringLiteral("[Return]"));
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        ClickEntry(form, QStringLiteral(","));
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 1, 0);
        ClickEntry(form, QStringLiteral("[Return]"));
        ClickEntry(form, QStringLiteral("[Tab]"));
        // Built step by step: "within normal limits", then the comma entry adds a comma and a
        // space, then red adds its own space and the word, then the line break and the tab. Hence
        // the two spaces before red.
        const QString heent = QStringLiteral("within normal limits,  red\r\n\t");
        QCOMPARE(form->PanelExam->ExamNotes.at(RowOf(form, QStringLiteral("HEENT"))), heent);
        QCOMPARE(Cell(form->PanelExam->StringGridExam, RowOf(form, QStringLiteral("HEENT")), 1), heent);

        SelectSystem(form, QStringLiteral("SKIN"));
        form->PanelExam->Button3->click(); // Set Normal: the first word
        QCOMPARE(form->PanelExam->ExamNotes.at(RowOf(form, QStringLiteral("SKIN"))), QStringLiteral("dry"));

        // OK stores one row for each system with a note and goes back to the vitals panel. GEN,
        // DIET and CHEST have no note, so they must not show up in the list below. The code shown
        // becomes the visit's exam code.
        form->PanelExam->ButtonExamOK->click();
        QCOMPARE(form->CurrentPanel, form->PanelVitals);
        const QStringList stored{QStringLiteral("30000005/PHYSICAL/HEENT=") + heent,
                                 QStringLiteral("30000005/PHYSICAL/SKIN=dry")};
        QCOMPARE(Findings(), stored);
        QCOMPARE(m_fx.Visit(VisitA).value("EXAM").toString().trimmed(), QStringLiteral("PHYSICAL"));
        QCOMPARE(m_fx.Visit(VisitA).value("SYNC_STAT").toInt(), 2);

        // Back on the panel: the notes come from the stored rows; a cleared note loses its
        // row, and nothing was stored for the systems that never had one.
        form->PanelVitals->ButtonExam->click();
        // The visit now has PHYSICAL stored, so this time the section opens on that code and no
        // longer on the one for the age.
        form->PanelExam->SpeedButtonExam->click();
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("PHYSICAL"));
        QCOMPARE(form->PanelExam->ExamNotes.at(RowOf(form, QStringLiteral("SKIN"))), QStringLiteral("dry"));
        SelectSystem(form, QStringLiteral("SKIN"));
        QCOMPARE(form->PanelExam->MemoExam->toPlainText(), QStringLiteral("dry"));
        form->PanelExam->Button3->click(); // Set Normal again: the note is emptied
        m_fx.Form->Visit->Refresh();
        // Leaving by another button stores the notes just as OK does. The emptied SKIN note must
        // take its row with it, so only the first of the two stored rows remains.
        form->SpeedButtonCurrentClick();
        QCOMPARE(Findings(), QStringList{stored.first()});
        m_fx.Close(form);
    }

    void allNormalAndClearForm()
    {
        TEMRForm *form = OpenExam();
        form->PanelExam->SetExamCode(QStringLiteral("PHYSICAL"));
        form->PanelExam->ComboBoxExamPicked();
        SelectSystem(form, QStringLiteral("SKIN"));
        // A note typed by hand has to be there before All Normal, to show that the button fills
        // blank systems only.
        form->PanelExam->MemoExam->setPlainText(QStringLiteral("rash"));
        form->PanelExam->ExamMemoExit(form->PanelExam->PanelExamView());
        form->PanelExam->ButtonExamAllNormal->click();
        // In system order: GEN stays blank although it has a word, HEENT gets its expanded text,
        // DIET has no word to take, CHEST gets clear, and SKIN keeps rash instead of dry.
        QCOMPARE(form->PanelExam->ExamNotes, (QStringList{"", "within normal limits", "", "clear", "rash"}));

        // The recorder stands in for the message boxes: the answer set beforehand is given to the
        // next question, so no box waits for a user. The first pass answers No and must leave the
        // notes as they are.
        TMessageRecorder messages;
        messages.Answer(mrNo);
        form->PanelExam->ButtonExamClearForm->click();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Are you certain you want to clear the entire form?"));
        QCOMPARE(form->PanelExam->ExamNotes.at(4), QStringLiteral("rash"));
        messages.Answer(mrYes);
        form->PanelExam->ButtonExamClearForm->click();
        QCOMPARE(form->PanelExam->ExamNotes, (QStringList{"", "", "", "", ""}));
        // The grid has its own copy of the note in column 1, so clearing the list of notes is not
        // enough; the cell must be blank too.
        QCOMPARE(Cell(form->PanelExam->StringGridExam, 4, 1), QString());
        m_fx.Close(form);
    }

    void changingTheCode()
    {
        TEMRForm *form = OpenExam();
        form->PanelExam->SetExamCode(QStringLiteral("PHYSICAL"));
        form->PanelExam->ComboBoxExamPicked();
        SelectSystem(form, QStringLiteral("HEENT"));
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        // CHEST gets a note as well, so the change of code meets one system that PHYS2 has and one
        // that it lacks.
        SelectSystem(form, QStringLiteral("CHEST"));
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);

        // From the combo box: the shown notes are stored under the new code, so the system
        // both templates share keeps its note there.
        form->PanelExam->SetExamCode(QStringLiteral("PHYS2"));
        form->PanelExam->ComboBoxExamPicked();
        QCOMPARE(form->PanelExam->ExamCodes, (QStringList{"HEENT", "ABD"}));
        QCOMPARE(form->PanelExam->ExamNotes, (QStringList{"within normal limits", ""}));
        // Contains is used instead of comparing the whole list because only the row of the shared
        // system matters here. The pair of checks shows that the note moved: it is under the new
        // code and no longer under the old one.
        QVERIFY(Findings().contains(QStringLiteral("30000005/PHYS2/HEENT=within normal limits")));
        QVERIFY(!Findings().contains(QStringLiteral("30000005/PHYSICAL/HEENT=within normal limits")));
        // The codes recorded for the visit are offered in the combo box.
        QVERIFY(form->PanelExam->ComboBoxExam->findText(QStringLiteral("PHYS2")) >= 0);

        // From the drop button's menu of the kind: the same carrying over.
        form->PanelExam->ShowExamMenu(0, QStringLiteral("PHYS"));
        form->PanelExam->PopupMenuExams->hide();
        QVERIFY(form->PanelExam->PopupMenuExams->actions().size() >= 2);
        // Menu texts can carry an ampersand for the shortcut key. The handler has to drop it, or
        // the code &PHYSICAL would match no template.
        form->PanelExam->ExamMenuPicked(QStringLiteral("&PHYSICAL"));
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("PHYSICAL"));
        QVERIFY(Findings().contains(QStringLiteral("30000005/PHYSICAL/HEENT=within normal limits")));
        m_fx.Close(form);
    }

    void listButtonStoresUnderThePreviousCode()
    {
        TEMRForm *form = OpenExam();
        form->PanelExam->SetExamCode(QStringLiteral("PHYSICAL"));
        form->PanelExam->ComboBoxExamPicked();
        SelectSystem(form, QStringLiteral("HEENT"));
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        bool picked = false;
        // The list button opens a modal list and does not return until that closes. The timer is
        // therefore set beforehand and fires inside the list's own event loop, where it finds the
        // row and presses OK. The local flag can be captured by reference because the test is
        // still waiting in that call.
        QTimer::singleShot(0, [&picked] {
            auto *list = qobject_cast<TLookupList *>(QApplication::activeModalWidget());
            if (!list)
                return;
            TTable *table = list->ListTable();
            picked = table && table->FindKey({QStringLiteral("PHYS2")});
            list->BitBtnOKClick();
        });
        form->PanelExam->SpeedButtonExamTypeClick();
        // Shows that the timer met the list and found PHYS2 in it. The checks after it would
        // otherwise say nothing about the pick.
        QVERIFY(picked);
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("PHYS2"));
        // The shared system's note stays with the code it was written under.
        QCOMPARE(form->PanelExam->ExamNotes, (QStringList{"", ""}));
        QCOMPARE(Findings(), QStringList{"30000005/PHYSICAL/HEENT=within normal limits"});
        m_fx.Close(form);
    }

    void fromPrevious()
    {
        // Only the finding is stored and no visit row goes with it, so the earlier note has to be
        // found through the findings table alone.
        AddFinding(EarlierVisit, "PHYSICAL", "CHEST", "wheeze");
        TEMRForm *form = OpenExam();
        form->PanelExam->SetExamCode(QStringLiteral("PHYSICAL"));
        form->PanelExam->ComboBoxExamPicked();
        SelectSystem(form, QStringLiteral("CHEST"));
        form->PanelExam->ButtonLastExam->click();
        QCOMPARE(form->PanelExam->ExamNotes.at(RowOf(form, QStringLiteral("CHEST"))), QStringLiteral("wheeze"));
        // The copied note must reach the memo as well as the list. A memo left blank could be
        // taken for a cleared note when the panel is left.
        QCOMPARE(form->PanelExam->MemoExam->toPlainText(), QStringLiteral("wheeze"));
        form->SpeedButtonCurrentClick();
        // The row of the earlier visit stays where it is, so the list holds two wheeze notes and
        // the check looks only for the new one under this visit.
        QVERIFY(Findings().contains(QStringLiteral("30000005/PHYSICAL/CHEST=wheeze")));
        m_fx.Close(form);
    }

    void navigationButtonExamAndDictation()
    {
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->SpeedButtonCurrentClick();
        // A navigation button names its exam code outright, so the panel opens on PHYS2 without
        // the choice by age or by the code stored on the visit.
        form->PanelExam->ExamNavButtonClick(QStringLiteral("PHYS2"));
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        QCOMPARE(form->PanelExam->ExamMode, 4);
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("PHYS2"));
        SelectSystem(form, QStringLiteral("HEENT"));
        form->PanelExam->MemoExam->setPlainText(QStringLiteral("Fever."));
        form->PanelExam->ExamMemoExit(form->PanelExam->PanelExamView());
        {
            // The recorder lives only inside this block, so it takes the message of the dictation
            // button alone. Dictation that cannot start must leave the text typed so far
            // untouched.
            TMessageRecorder messages;
            form->PanelExam->ExamFormButtonDictate->click();
            QCOMPARE(messages.Last().text, QStringLiteral("Dragon NaturallySpeaking(r) not installed."));
            QCOMPARE(form->PanelExam->MemoExam->toPlainText(), QStringLiteral("Fever."));
        }
        form->SpeedButtonCurrentClick();
        // Leaving the panel writes the code to the visit too, so a code opened by a navigation
        // button is the one shown the next time.
        QCOMPARE(m_fx.Visit(VisitA).value("EXAM").toString().trimmed(), QStringLiteral("PHYS2"));
        QCOMPARE(Findings(), QStringList{"30000005/PHYS2/HEENT=Fever."});
        m_fx.Close(form);
    }

    void readOnlyVisitStoresNothing()
    {
        AddExam("COMPLAINT", "CMP");
        AddSystem("COMPLAINT", "CC", "Complaint:", 1);
        // The visit is already checked out and has its exam code and one finding on file, so there
        // is something to show and something that could be overwritten.
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"),
                                           {{"CHECK_IN", "N"}, {"DATE_OUT", QDate(2007, 6, 12)},
                                            {"EXAM", "PHYSICAL"}});
        AddFinding(VisitA, "PHYSICAL", "CHEST", "clear");
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        // The visit has to be locked before it is entered, so that the panels below are already
        // working on a read-only visit.
        LockAgedVisit(form, QDateTime(QDate(2007, 6, 12), QTime(9, 0)));
        form->SpeedButtonCurrentClick();
        form->PanelVitals->ButtonExam->click();
        form->PanelExam->SpeedButtonExam->click();
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("PHYSICAL"));
        // The notes still show.
        QCOMPARE(form->PanelExam->ExamNotes.at(RowOf(form, QStringLiteral("CHEST"))), QStringLiteral("clear"));
        SelectSystem(form, QStringLiteral("HEENT"));
        // From here on each way of changing a note is tried in turn: a word click, All Normal,
        // typing in the memo and dictation. On an open visit the click would write "within normal
        // limits"; here the memo has to stay blank.
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        QCOMPARE(form->PanelExam->MemoExam->toPlainText(), QString());
        form->PanelExam->ButtonExamAllNormal->click();
        QCOMPARE(form->PanelExam->ExamNotes.at(RowOf(form, QStringLiteral("HEENT"))), QString());
        form->PanelExam->MemoExam->setPlainText(QStringLiteral("typed"));
        form->PanelExam->ExamMemoExit(form->PanelExam->PanelExamView());
        {
            TMessageRecorder messages;
            form->PanelExam->ExamFormButtonDictate->click();
            // On a locked visit the button does nothing at all, so not even the message about the
            // missing program appears.
            QCOMPARE(messages.Count(), 0);
        }
        form->SpeedButtonCurrentClick();
        QCOMPARE(Findings(), QStringList{"30000005/PHYSICAL/CHEST=clear"});
        // SYNC_STAT is still blank, which shows that the visit row was not written to either. The
        // tests that store notes find 2 in it.
        QCOMPARE(m_fx.Visit(VisitA).value("SYNC_STAT").toString(), QString());
        // The chief complaint's word list does not write into the locked visit.
        form->PanelCheckIn->SpeedButtonCIZoomNoteClick();
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("COMPLAINT"));
        form->PanelExam->MemoExam->setPlainText(QStringLiteral("typed"));
        form->PanelExam->ExamMemoExit(form->PanelExam->PanelExamView());
        form->PanelExam->ButtonExamOK->click();
        QCOMPARE(m_fx.Visit(VisitA).value("COMPLAINT").toString(), QString());
        QCOMPARE(Findings(), QStringList{"30000005/PHYSICAL/CHEST=clear"});
        m_fx.Close(form);
    }

    void pickListFillsTheCallersMemo()
    {
        AddExam("COMPLAINT", "CMP");
        AddSystem("COMPLAINT", "CC", "Complaint:", 1);
        AddWord("COMPLAINT", "CC", "cough");
        // The complaint already has a text, so the test can tell adding to it from replacing it.
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"COMPLAINT", "Fever"}});
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->SpeedButtonCurrentClick();
        QCOMPARE(form->PanelVitals->DBMemoVitalsComplaint->toPlainText(), QStringLiteral("Fever"));
        form->PanelCheckIn->SpeedButtonCIZoomNoteClick();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("COMPLAINT"));
        // In this mode the memo holds the whole text of the caller's field and not the note of one
        // system. OK has to switch it off again, or the next exam would treat its notes in the
        // same way.
        QVERIFY(form->PanelExam->ExamWholeText);
        QCOMPARE(form->PanelExam->MemoExam->toPlainText(), QStringLiteral("Fever"));
        // Puts the cursor behind Fever, where the word belongs. The text before it is not at a
        // line start, so a space is added and the result is "Fever cough".
        form->PanelExam->MemoExam->moveCursor(QTextCursor::End);
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        QCOMPARE(form->PanelExam->MemoExam->toPlainText(), QStringLiteral("Fever cough"));
        form->PanelExam->ButtonExamOK->click();
        // The word list was opened through the check-in panel's button while the vitals panel was
        // showing. OK goes back to the panel that was showing, not to the owner of the button.
        QCOMPARE(form->CurrentPanel, form->PanelVitals);
        QVERIFY(!form->PanelExam->ExamWholeText);
        QCOMPARE(m_fx.Visit(VisitA).value("COMPLAINT").toString(), QStringLiteral("Fever cough"));
        QCOMPARE(form->PanelVitals->DBMemoVitalsComplaint->toPlainText(), QStringLiteral("Fever cough"));
        // The text went to the memo's field, not into findings rows outside the visit.
        QCOMPARE(Findings(), QStringList());
        m_fx.Close(form);
    }

    void checkInComplaintPickListComesBackToTheCheckIn()
    {
        AddExam("COMPLAINT", "CMP");
        AddSystem("COMPLAINT", "CC", "Complaint:", 1);
        AddWord("COMPLAINT", "CC", "cough");
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"COMPLAINT", "Fever"}});
        // Made before the window opens, so a message at any point of the check-in is caught. The
        // count of 0 further down means that the whole way went through without one.
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        // The check-in works on the visit the list stands on, so the visit has to be found first.
        form->PanelCheckInList->ButtonCheckInClick();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        form->PanelCheckIn->SpeedButtonCIZoomNote->click();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("COMPLAINT"));
        QCOMPARE(form->PanelExam->MemoExam->toPlainText(), QStringLiteral("Fever"));
        form->PanelExam->MemoExam->moveCursor(QTextCursor::End);
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        form->PanelExam->ButtonExamOK->click();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        QCOMPARE(form->PanelCheckIn->DBMemoCIComplaint->toPlainText(), QStringLiteral("Fever cough"));
        // The text is back in the check-in's memo by now; this OK finishes the check-in, after
        // which the visit must hold it.
        form->PanelCheckIn->ButtonCIOKClick();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_fx.Visit(VisitA).value("COMPLAINT").toString(), QStringLiteral("Fever cough"));
        QCOMPARE(Findings(), QStringList());
        m_fx.Close(form);
    }

    // The complaint picked into a New Check In waits in the check-in: nothing is stored until
    // its OK, which stores the visit with it; the window closed instead stores nothing.
    void newCheckInComplaintWaitsForOK_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("window closed") << false;
    }
    void newCheckInComplaintWaitsForOK()
    {
        QFETCH(bool, confirmed);
        AddExam("COMPLAINT", "CMP");
        AddSystem("COMPLAINT", "CC", "Complaint:", 1);
        AddWord("COMPLAINT", "CC", "cough");
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        form->PanelCheckInList->ButtonCheckInNew->click();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        // Focus and typed keys depend on an active window. The click into the provider field then
        // takes the focus off the patient field, as it would for a user, before the second text is
        // typed.
        QApplication::setActiveWindow(form);
        form->PanelCheckIn->DBEditPatient->setFocus();
        QTest::keyClicks(form->PanelCheckIn->DBEditPatient, QStringLiteral("SMITH"));
        QTest::mouseClick(form->PanelCheckIn->DBEditCIProvider, Qt::LeftButton);
        QTest::keyClicks(form->PanelCheckIn->DBEditCIProvider, QStringLiteral("DR1"));
        form->PanelCheckIn->SpeedButtonCIZoomNote->click();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        // The memo is blank for a new check-in, so there is no cursor to move, and the word goes
        // in without a space before it.
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        form->PanelExam->ButtonExamOK->click();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        QCOMPARE(form->PanelCheckIn->DBMemoCIComplaint->toPlainText(), QStringLiteral("cough"));
        QCOMPARE(form->PanelCheckIn->DBEditPatient->text(), QStringLiteral("SMITH"));
        // The text and the patient have survived the change of panels, yet the visit table must
        // still be empty: going to the word list may not post the new row.
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        if (confirmed)
            form->PanelCheckIn->ButtonCIOK->click();
        // The window is closed in both cases before counting. Without the OK this is the moment
        // when a half-finished check-in could slip into the table.
        m_fx.Close(form);
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), confirmed ? 1 : 0);
        // The visit table was empty, so the stored visit is expected under the number 30000001.
        if (confirmed)
            QCOMPARE(m_fx.Visit(30000001).value("COMPLAINT").toString(), QStringLiteral("cough"));
        QCOMPARE(Findings(), QStringList());
    }

    void planPickListComesBackToThePlan()
    {
        AddExam("PLAN", "PL");
        // The list has a single system, so no selection is needed before the word click below.
        AddSystem("PLAN", "PL1", "Plan:", 1);
        AddWord("PLAN", "PL1", "fluids");
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"PLAN", "Rest"}});
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->SpeedButtonCurrentClick();
        form->PanelVitals->ButtonPlan->click();
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        form->PanelPlan->SpeedButtonPlanPick->click();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("PLAN"));
        // A word list outside a visit shows its code, with the section buttons hidden.
        QVERIFY(!form->PanelExam->ComboBoxExam->isHidden());
        QVERIFY(form->PanelExam->SpeedButtonHPI->isHidden());
        form->PanelExam->MemoExam->moveCursor(QTextCursor::End);
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        form->PanelExam->ButtonExamOK->click();
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        // The plan is read from the stored visit and from the memo on the plan panel. The memo
        // keeps its own view of the field, so a stored text alone would not show that the panel
        // was brought up to date.
        QCOMPARE(m_fx.Visit(VisitA).value("PLAN").toString(), QStringLiteral("Rest fluids"));
        QCOMPARE(form->PanelPlan->DBMemoPlan->toPlainText(), QStringLiteral("Rest fluids"));
        m_fx.Close(form);
    }

    void advicePickListComesBackToThePrescription_data()
    {
        QTest::addColumn<bool>("newPrescription");
        QTest::newRow("prescription on file") << false;
        // A new row has no record number until the switch to the word list posts it.
        QTest::newRow("new prescription") << true;
    }
    void advicePickListComesBackToThePrescription()
    {
        QFETCH(bool, newPrescription);
        AddExam("ADVICE", "ADV");
        AddSystem("ADVICE", "AD1", "Advice:", 1);
        AddWord("ADVICE", "AD1", "fluids");
        // Medications are not emptied between tests, and both data rows of this test store some.
        // Without this the counts at the end would include rows of an earlier pass.
        m_fx.Clear(*m_fx.Form->Medication);
        m_fx.Add(*m_fx.Form->Medication, {{"PATIENT", "SMITH"}, {"VISIT", VisitA},
                                          {"MED_CODE", "AMOXIC"}, {"CHRONIC", "N"},
                                          {"NOTES", "Rest"}});
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        // Both medications are in the practice's list, so the prescriptions are finished.
        {
            TTable lookup;
            CloneTableSettings(lookup, *m_fx.Form->Lookup);
            lookup.SetIndexName(QStringLiteral("KEY"));
            lookup.Open();
            // The lookup table keeps its rows between tests, so a code is added only if it is not
            // found. The second data row would otherwise add both a second time.
            for (const char *code : {"AMOXIC", "ZETA"})
                if (!lookup.FindKey({QStringLiteral("14"), QLatin1String(code)}))
                    m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "14"}, {"CODE", code}, {"DESC1", code}});
        }
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->PanelMeds->SpeedButtonMedsClick();
        QCOMPARE(form->CurrentPanel, form->PanelMeds);
        if (newPrescription) {
            form->PanelMeds->ButtonMedsNew->click();
            QCOMPARE(form->CurrentPanel, form->PanelMedInput);
            // The new row gets its values through the table behind the panel. It is still being
            // entered here and already has the advice Rest, so both data rows expect "Rest fluids"
            // in the end.
            form->TableMeds->FieldByName(QStringLiteral("MED_CODE")).SetAsString(QStringLiteral("ZETA"));
            form->TableMeds->FieldByName(QStringLiteral("NOTES")).SetAsString(QStringLiteral("Rest"));
            form->PanelMedInput->DBEditMIMed->setText(QStringLiteral("ZETA"));
        } else {
            // Only one medication is on file, so row 0 is AMOXIC.
            form->PanelMeds->DBGridMeds->setCurrentCell(0, 1);
            form->PanelMeds->SpeedButtonMedDetail->click();
        }
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        // Remembered before the word list opens: the trip there and back needs a way back of its
        // own and must not overwrite where the prescription itself returns to.
        QWidget *returnPanel = form->ReturnPanel;
        form->PanelMedInput->SpeedButtonAdvise->click();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("ADVICE"));
        // The advice is handed back to a row found by its record number. For a new prescription
        // this shows that the row was posted on the way here.
        QVERIFY(form->PanelExam->ExamTargetRecNo > 0);
        form->PanelExam->MemoExam->moveCursor(QTextCursor::End);
        form->PanelExam->ExamWordClick(form->PanelExam->PanelExamView(), 0, 0);
        form->PanelExam->ButtonExamOK->click();
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        QCOMPARE(form->PanelMedInput->DBMemoMIAdvice->toPlainText(), QStringLiteral("Rest fluids"));
        // The prescription still goes back where it was opened from.
        QCOMPARE(form->ReturnPanel, returnPanel);
        form->PanelMedInput->ButtonMIOK->click();
        TTable meds;
        CloneTableSettings(meds, *m_fx.Form->Medication);
        meds.Open();
        // Keyed by medication code, so the note can be looked up whatever the order of the rows.
        // One entry is expected for the prescription on file and two when ZETA is added to it.
        QMap<QString, QString> notes;
        for (meds.First(); !meds.Eof(); meds.Next())
            notes.insert(meds.FieldByName(QStringLiteral("MED_CODE")).AsString().trimmed(),
                         meds.FieldByName(QStringLiteral("NOTES")).AsString());
        QCOMPARE(notes.value(newPrescription ? QStringLiteral("ZETA") : QStringLiteral("AMOXIC")),
                 QStringLiteral("Rest fluids"));
        QCOMPARE(notes.size(), newPrescription ? 2 : 1);
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    void examFormStoresThroughThePanel()
    {
        TEMRForm *form = OpenExam();
        form->PanelExam->SetExamCode(QStringLiteral("PHYSICAL"));
        form->PanelExam->ComboBoxExamPicked();
        SelectSystem(form, QStringLiteral("HEENT"));
        form->PanelExam->Button14->click();
        // The exam form is open after the click returns, so it is not a modal one and the test can
        // go on. It may be a child of the window or a window of its own, so both places are
        // searched.
        TExamForm *zoom = form->findChild<TExamForm *>();
        if (!zoom)
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *candidate = qobject_cast<TExamForm *>(widget))
                    zoom = candidate;
        QVERIFY(zoom);
        QCOMPARE(zoom->MaskEditExamType->text(), QStringLiteral("PHYSICAL"));
        QCOMPARE(zoom->StringGridExam->rowCount(), 5);
        // The form starts on the system selected in the panel, which is why the text set next
        // belongs to HEENT.
        QCOMPARE(zoom->StringGridExam->currentRow(), RowOf(form, QStringLiteral("HEENT")));
        zoom->MemoExam->setPlainText(QStringLiteral("ears clear"));
        // OK may delete the form. The guarded pointer turns null in that case, and deleting null
        // does nothing, so the cleanup below works either way.
        QPointer<TExamForm> guard(zoom);
        zoom->ButtonExamOK->click();
        QCOMPARE(form->PanelExam->ExamNotes.at(RowOf(form, QStringLiteral("HEENT"))), QStringLiteral("ears clear"));
        QCOMPARE(Cell(form->PanelExam->StringGridExam, RowOf(form, QStringLiteral("HEENT")), 1),
                 QStringLiteral("ears clear"));
        // The note is stored as soon as the form's OK is pressed. Leaving the panel afterwards
        // stores once more and must neither double the row nor drop it.
        QCOMPARE(Findings(), QStringList{"30000005/PHYSICAL/HEENT=ears clear"});
        form->SpeedButtonCurrentClick();
        QCOMPARE(Findings(), QStringList{"30000005/PHYSICAL/HEENT=ears clear"});
        delete guard.data();
        m_fx.Close(form);
    }

    void examFormFromPreviousReadsTheSystemList()
    {
        // The template's systems exist only in its system list, not as lookup rows.
        AddFinding(EarlierVisit, "PHYSICAL", "CHEST", "wheeze");
        TEMRForm *form = OpenExam();
        form->PanelExam->SetExamCode(QStringLiteral("PHYSICAL"));
        form->PanelExam->ComboBoxExamPicked();
        form->PanelExam->Button14->click();
        TExamForm *zoom = nullptr;
        // Only a visible form is taken, so one that was closed but still exists cannot be mistaken
        // for the one just opened.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<TExamForm *>(widget); candidate && candidate->isVisible())
                zoom = candidate;
        QVERIFY(zoom);
        // Reading the earlier notes fills the form's grid again. All five systems must still be
        // there with their descriptions, even those without an earlier note, since the rows have
        // to keep matching the panel's.
        zoom->ButtonLastExam->click();
        QCOMPARE(zoom->StringGridExam->rowCount(), 5);
        QCOMPARE(Cell(zoom->StringGridExam, RowOf(form, QStringLiteral("CHEST")), 0),
                 QStringLiteral("Chest:"));
        QCOMPARE(Cell(zoom->StringGridExam, RowOf(form, QStringLiteral("CHEST")), 1),
                 QStringLiteral("wheeze"));
        QPointer<TExamForm> guard(zoom);
        zoom->ButtonExamOK->click();
        // The earlier visit's row holds the same note, so the check names the visit, system and
        // text of the new one.
        QVERIFY(Findings().contains(QStringLiteral("30000005/PHYSICAL/CHEST=wheeze")));
        delete guard.data();
        m_fx.Close(form);
    }
};

// Supplies main with an application object, which the widgets need. The moc output is included
// after the class because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TstExam)
#include "tst_exam.moc"
