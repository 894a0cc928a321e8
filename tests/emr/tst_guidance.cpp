/*
 * Drives the guidance panel of the visit screen with a small guidance file, and checks what the
 * grid shows and which Guidance rows are stored. The file is written and the practice started
 * once; before each test the visit tables are emptied and the clock is set. Marks are made through
 * the screen or by Guidance::StoreMarks, then read back over a separate cursor. Qt Test runs the
 * slots in the order they are declared, which matters at the end: guidanceTableLoader leaves the
 * database without the table "aguide", and missingGuidanceTable starts from there and installs it
 * again.
 */
#include "emrfixture.h"

#include "data/referencetableloader.h"
#include "emr/guidancerules.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>

// Anticipatory guidance: the items of a practice's guidance file, built into the table
// "aguide" at start-up, two to a row under their category; the marks of a visit kept as its
// Guidance rows.

namespace {

constexpr qint64 VisitA = 30000001;

// The expected numbers come from these lines: age 24 has six active items, five DIET and one
// SAFETY, and age 36 has one. The quoted comma must not split its description, and the line marked
// N is stored but not shown.
const char GuideFile[] = "ACTIVE,AGE,SEQUENCE,TYPE,DESC\r\n"
                         "Y,24,1,DIET,Whole milk\r\n"
                         "Y,24,2,DIET,Juice limits\r\n"
                         "Y,24,3,DIET,Table foods\r\n"
                         "Y,24,4,DIET,Picky eating\r\n"
                         "Y,24,5,DIET,Snacks\r\n"
                         "Y,24,6,SAFETY,\"Car seat, rear facing\"\r\n"
                         "N,24,7,DIET,Retired item\r\n"
                         "Y,36,1,VISION,Eye exam\r\n";

bool WriteGuideFile(const QByteArray &text)
{
    QDir().mkpath(DataRoot + QStringLiteral("reference"));
    QFile file(DataRoot + QStringLiteral("reference/aguide.csv"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A cell of a QTableWidget may have no item at all; it reads as empty text here, so both kinds of
// empty cell compare alike.
QString Cell(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Emits the grid's signal directly, so the panel's handler runs without a mouse position. Row 0 is
// the heading, the items start at row 1.
void Click(TEMRForm *form, int row, int column)
{
    emit form->PanelGuidance->StringGrid1->cellClicked(row, column);
}

} // namespace

class TstGuidance : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // The visit is set in the window's set-up callback, before SpeedButtonCurrentClick shows its
    // vitals, because the guidance button sits on that panel. The caller closes the window with
    // m_fx.Close.
    TEMRForm *OpenGuidance(const QString &patient, const QVariantMap &values = {})
    {
        const qint64 recno = m_fx.AddVisit(VisitA, patient, values);
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->SpeedButtonCurrentClick();
        form->PanelVitals->ButtonAGuide->click();
        return form;
    }

    // The stored Guidance rows as "visit/age/sequence".
    QStringList GuidanceRows()
    {
        // A separate cursor, so the walk does not move the record another table object stands on.
        // The VISIT index gives the rows the order that the comparisons with whole lists rely on.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Guidance);
        cursor.SetIndexName(QStringLiteral("VISIT"));
        cursor.Open();
        QStringList rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            rows << QStringLiteral("%1/%2/%3")
                        .arg(cursor.FieldByName(QStringLiteral("VISIT")).AsInteger())
                        .arg(cursor.FieldByName(QStringLiteral("AGE")).AsInteger())
                        .arg(cursor.FieldByName(QStringLiteral("SEQUENCE")).AsInteger());
        return rows;
    }

    // Counts over the messages the host has gathered so far, so the results add up:
    // guidanceTableLoader expects 0, then 1, then 2.
    int FileProblems()
    {
        int count = 0;
        for (const auto &message : std::as_const(m_fx.Host.Messages))
            count += message.Text.contains(QStringLiteral("There was a problem opening aguide.csv"));
        return count;
    }

private slots:
    void initTestCase()
    {
        // The table is built at the start, so the file is written in the callback handed to Start.
        // Without an engine the whole class is skipped, not failed.
        if (!m_fx.Start([] { QVERIFY(WriteGuideFile(GuideFile)); }))
            QSKIP("no practice engine for this run");
        // The birth dates are set against the clock of init, 15 June 2007. KID35 is 25 days short
        // of three years and KID36 turns three on that day, so the two lie on either side of a
        // group limit.
        const QList<std::pair<const char *, QDate>> patients{
            {"KID35", QDate(2004, 7, 10)},   // 2 years and 11 months at the visit
            {"KID36", QDate(2004, 6, 15)},   // 3 years
            {"ADULT19", QDate(1988, 6, 14)}, // 19 years
            {"BABY", QDate(2007, 5, 20)}};
        for (const auto &[code, born] : patients)
            m_fx.Add(*m_fx.Form->Patient,
                     {{"CODE", code}, {"LASTNAME", code}, {"FULLNAME", code},
                      {"BIRTHDATE", born}, {"CLIENTTYPE", "S"}, {"CLIENT", code}});
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Guidance);
        m_fx.Clear(*m_fx.Form->MedicalRecord);
        m_fx.SecurityOff();
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
    }

    void gridRows()
    {
        TEMRForm *form = OpenGuidance(QStringLiteral("KID35"));
        QCOMPARE(form->CurrentPanel, form->PanelGuidance);
        QCOMPARE(form->PanelGuidance->ComboBoxAGAge->currentText(), QStringLiteral("24 Months"));
        const QTableWidget *grid = form->PanelGuidance->StringGrid1;
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(Cell(grid, 0, 1), QStringLiteral("Description"));
        // Seven columns: the category, then description, mark and sequence number of the left item
        // and again of the right one. The category stands on its first row only; five DIET items
        // need three rows, and SAFETY starts a new one.
        const QList<QStringList> expected{
            {"    Diet:", "Whole milk", "No", "1", "Juice limits", "No", "2"},
            {"", "Table foods", "No", "3", "Picky eating", "No", "4"},
            {"", "Snacks", "No", "5", "", "", ""},
            {"    Safety:", "Car seat, rear facing", "No", "6", "", "", ""}};
        for (int r = 0; r < expected.size(); ++r)
            for (int c = 0; c < 7; ++c)
                QCOMPARE(Cell(grid, r + 1, c), expected.at(r).at(c));

        // Only a reviewed cell with an item beside it changes.
        Click(form, 1, 1);
        Click(form, 1, 0);
        Click(form, 3, 5);
        Click(form, 0, 2);
        QCOMPARE(Cell(grid, 1, 1), QStringLiteral("Whole milk"));
        QCOMPARE(Cell(grid, 3, 5), QString());
        QCOMPARE(Cell(grid, 0, 2), QStringLiteral("Reviewed"));
        Click(form, 2, 5);
        QCOMPARE(Cell(grid, 2, 5), QStringLiteral("Yes"));
        // Button10 sets the marks of the items shown to Yes and has to pass over the empty half of
        // row 3, where a mark would belong to no item.
        form->PanelGuidance->Button10->click();
        QCOMPARE(Cell(grid, 3, 2), QStringLiteral("Yes"));
        QCOMPARE(Cell(grid, 3, 5), QString());
        form->PanelGuidance->Button11->click();
        QCOMPARE(Cell(grid, 1, 5), QStringLiteral("No"));
        m_fx.Close(form);
    }

    void categoryRows()
    {
        // Five items give four rows: a and b stand alone because the category changes after each,
        // c and d share a row, and e follows with a blank category.
        const QList<Guidance::TItem> items{{"DIET", "a", 1}, {"SAFETY", "b", 2},
                                           {"VISION", "c", 3}, {"VISION", "d", 4},
                                           {"VISION", "e", 5}};
        const QList<Guidance::TRow> rows = Guidance::GridRows(items);
        QCOMPARE(rows.size(), 4);
        // Sequence 0 stands for "no second item" in a row.
        QCOMPARE(rows.at(0).Second.Sequence, 0);
        QCOMPARE(rows.at(1).Category, QStringLiteral("    Safety:"));
        // VISION has no heading text of its own, so its code with a colon is used, without the
        // four leading spaces of the known categories.
        QCOMPARE(rows.at(2).Category, QStringLiteral("VISION:"));
        QCOMPARE(rows.at(2).Second.Desc, QStringLiteral("d"));
        QCOMPARE(rows.at(3).Category, QString());
        QCOMPARE(Guidance::CategoryHeading(QStringLiteral("MEDED")),
                 QStringLiteral("    Medical Education:"));
        QCOMPARE(Guidance::CategoryHeading(QStringLiteral("DEV")), QStringLiteral("    Development:"));
        // The argument is no age: 12 and -1 both give 168, and 9 gives 36. 168 months are 14
        // years, where the group "14 to 18 Years" begins.
        QCOMPARE(int(Guidance::AgeGroupCode(12)), 168);
        QCOMPARE(int(Guidance::AgeGroupCode(-1)), 168);
        QCOMPARE(int(Guidance::AgeGroupCode(9)), 36);
    }

    // The marks written without the window: a reviewed topic gets its row once, one taken
    // back loses it, a topic without a number or not marked is left as it is.
    void storedMarks()
    {
        TTable guidance;
        CloneTableSettings(guidance, *m_fx.Form->Guidance);
        guidance.SetIndexName(QStringLiteral("VISIT"));
        guidance.Open();
        // 24 is the age group, not the child's 35 months. It is part of a stored row, so topic 1
        // of group 36 is another topic and counts as not reviewed below.
        const Guidance::TVisitMarks visit{VisitA, QStringLiteral("KID35"), QDate(2007, 6, 15), 24};
        Guidance::StoreMarks(guidance, visit, {{1, true}, {2, true}, {0, true}, {3, false}});
        QCOMPARE(GuidanceRows(), (QStringList{"30000001/24/1", "30000001/24/2"}));
        Guidance::StoreMarks(guidance, visit, {{1, true}, {2, false}});
        QCOMPARE(GuidanceRows(), QStringList{"30000001/24/1"});
        QVERIFY(Guidance::IsReviewed(guidance, VisitA, 24, 1));
        QVERIFY(!Guidance::IsReviewed(guidance, VisitA, 36, 1));
        guidance.First();
        QCOMPARE(guidance.FieldByName(QStringLiteral("PATIENT")).AsString(), QStringLiteral("KID35"));
        QCOMPARE(guidance.FieldByName(QStringLiteral("DATE")).AsDate(), QDate(2007, 6, 15));
    }

    void ageGroups_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("group");
        // A child stays in a group until the first month of the next is reached: 35 months is
        // still "24 Months", 36 moves on. Above 18 years the last group is kept.
        QTest::newRow("2 years 11 months") << "KID35" << "24 Months";
        QTest::newRow("3 years") << "KID36" << "36 to 48 Months";
        QTest::newRow("19 years") << "ADULT19" << "14 to 18 Years";
        QTest::newRow("26 days") << "BABY" << "0  to 1 Month";
    }
    void ageGroups()
    {
        QFETCH(QString, patient);
        QFETCH(QString, group);
        TEMRForm *form = OpenGuidance(patient);
        QCOMPARE(form->PanelGuidance->ComboBoxAGAge->currentText(), group);
        if (patient == u"KID36") {
            QCOMPARE(form->PanelGuidance->StringGrid1->rowCount(), 2);
            QCOMPARE(Cell(form->PanelGuidance->StringGrid1, 1, 0), QStringLiteral("VISION:"));
        }
        m_fx.Close(form);
    }

    void marksAreGuidanceRows()
    {
        TEMRForm *form = OpenGuidance(QStringLiteral("KID35"));
        // SYNC_STAT is already "2" before a mark is made; on the read-only visit further down it
        // stays empty.
        QCOMPARE(m_fx.Visit(VisitA).value("SYNC_STAT").toString(), QStringLiteral("2"));
        Click(form, 1, 2);
        QCOMPARE(Cell(form->PanelGuidance->StringGrid1, 1, 2), QStringLiteral("Yes"));
        form->PanelGuidance->ButtonAGOK->click();
        QCOMPARE(form->CurrentPanel, form->PanelVitals);
        QCOMPARE(GuidanceRows(), QStringList{"30000001/24/1"});
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Guidance);
        cursor.Open();
        cursor.First();
        QCOMPARE(cursor.FieldByName(QStringLiteral("PATIENT")).AsString(), QStringLiteral("KID35"));
        QCOMPARE(cursor.FieldByName(QStringLiteral("DATE")).AsDate(), QDate(2007, 6, 15));

        // Shown again as reviewed; taken back, the row goes.
        form->PanelVitals->ButtonAGuide->click();
        QCOMPARE(Cell(form->PanelGuidance->StringGrid1, 1, 2), QStringLiteral("Yes"));
        QCOMPARE(GuidanceRows(), QStringList{"30000001/24/1"});
        Click(form, 1, 2);
        form->SpeedButtonCheckInClick();
        QCOMPARE(GuidanceRows(), QStringList());
        m_fx.Close(form);
    }

    // The marks of the group shown are saved before another group is shown.
    void changingTheGroupKeepsTheMarks()
    {
        TEMRForm *form = OpenGuidance(QStringLiteral("KID35"));
        Click(form, 2, 5);
        const int item = form->PanelGuidance->ComboBoxAGAge->findText(QStringLiteral("36 to 48 Months"));
        // setCurrentIndex does not emit activated, which Qt sends for a choice by the user, so the
        // test emits it once the index is set.
        form->PanelGuidance->ComboBoxAGAge->setCurrentIndex(item);
        emit form->PanelGuidance->ComboBoxAGAge->activated(item);
        QCOMPARE(Cell(form->PanelGuidance->StringGrid1, 1, 1), QStringLiteral("Eye exam"));
        QCOMPARE(GuidanceRows(), QStringList{"30000001/24/4"});
        // Leaving now saves group 36, which has no marks. The row of group 24 has to survive that,
        // so saving must keep to the group shown.
        form->SpeedButtonCurrentClick();
        QCOMPARE(GuidanceRows(), QStringList{"30000001/24/4"});
        m_fx.Close(form);
    }

    void readOnlyVisitSavesNothing()
    {
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("KID35"),
                                           {{"CHECK_IN", "N"}, {"DATE_OUT", QDate(2007, 6, 1)}});
        TEMRForm *form = m_fx.NewWindow([&](TEMRForm &f) { f.VisitRecNo = recno; });
        LockAgedVisit(form, QDateTime(QDate(2007, 6, 1), QTime(0, 0)));
        form->SpeedButtonCurrentClick();
        form->PanelVitals->ButtonAGuide->click();
        QCOMPARE(form->CurrentPanel, form->PanelGuidance);
        // The grid still answers the click, so the protection of the visit has to act when the
        // marks are saved.
        Click(form, 1, 2);
        QCOMPARE(Cell(form->PanelGuidance->StringGrid1, 1, 2), QStringLiteral("Yes"));
        form->SpeedButtonCurrentClick();
        QCOMPARE(GuidanceRows(), QStringList());
        QCOMPARE(m_fx.Visit(VisitA).value("SYNC_STAT").toString(), QString());
        m_fx.Close(form);
    }

    // The table is built once; a file that cannot be read is reported once and builds
    // nothing.
    void guidanceTableLoader()
    {
        TDatabase &db = *m_fx.Form->Database();
        QVERIFY(db.TableExists(QStringLiteral("aguide")));
        QCOMPARE(FileProblems(), 0);
        // The file now holds one changed item, yet the existing table wins: it keeps its 8
        // records, one for each item line of GuideFile including the inactive one, and the old
        // text under the key Y, 24, 1.
        QVERIFY(WriteGuideFile("ACTIVE,AGE,SEQUENCE,TYPE,DESC\nY,24,1,DIET,Changed\n"));
        m_fx.Form->LoadReferenceTables();
        TTable guide(&db);
        guide.SetTableName(QStringLiteral("aguide"));
        guide.SetIndexName(QStringLiteral("MASTER"));
        guide.Open();
        QCOMPARE(guide.RecordCount(), 8);
        QVERIFY(guide.FindKey({QStringLiteral("Y"), 24, 1}));
        QCOMPARE(guide.FieldByName(QStringLiteral("DESC")).AsString(), QStringLiteral("Whole milk"));
        guide.Close();

        db.DeleteTable(QStringLiteral("aguide"));
        // Sequence 0 spoils this file although its columns are right; the next one fails for
        // missing columns. Neither may leave a table behind, because a later load takes an
        // existing table as built.
        QVERIFY(WriteGuideFile("ACTIVE,AGE,SEQUENCE,TYPE,DESC\nY,24,0,DIET,No number\n"));
        m_fx.Form->LoadReferenceTables();
        QCOMPARE(FileProblems(), 1);
        QVERIFY(!db.TableExists(QStringLiteral("aguide")));
        QVERIFY(WriteGuideFile("AGE,TYPE\n24,DIET\n"));
        m_fx.Form->LoadReferenceTables();
        QCOMPARE(FileProblems(), 2);
        QVERIFY(!db.TableExists(QStringLiteral("aguide")));
    }

    // Without the table the panel opens with its headings, says which table is missing, and
    // saves no marks; the rest of the screen works on.
    void missingGuidanceTable()
    {
        TDatabase &db = *m_fx.Form->Database();
        if (db.TableExists(QStringLiteral("aguide")))
            db.DeleteTable(QStringLiteral("aguide"));
        QFile::remove(DataRoot + QStringLiteral("reference/aguide.csv"));
        m_fx.Form->LoadReferenceTables();
        QVERIFY(!db.TableExists(QStringLiteral("aguide")));

        TMessageRecorder messages;
        TEMRForm *form = OpenGuidance(QStringLiteral("KID35"));
        QCOMPARE(form->CurrentPanel, form->PanelGuidance);
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Last().text.contains(QStringLiteral("aguide")),
                 qPrintable(messages.Last().text));
        QCOMPARE(form->PanelGuidance->StringGrid1->rowCount(), 1);
        // With the heading row alone, marking everything and clicking the heading have nothing to
        // work on, and leaving must still reach the vitals panel.
        form->PanelGuidance->Button10->click();
        Click(form, 0, 2);
        form->SpeedButtonCurrentClick();
        QCOMPARE(form->CurrentPanel, form->PanelVitals);
        QCOMPARE(GuidanceRows(), QStringList());
        form->SpeedButtonHistoryClick();
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        m_fx.Close(form);

        // Installed again, the items come back at the next start.
        QVERIFY(WriteGuideFile(GuideFile));
        m_fx.Form->LoadReferenceTables();
        // OpenGuidance adds the visit VisitA again, so the first one has to go.
        m_fx.Clear(*m_fx.Form->Visit);
        form = OpenGuidance(QStringLiteral("KID35"));
        QCOMPARE(form->PanelGuidance->StringGrid1->rowCount(), 5);
        m_fx.Close(form);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // QApplication has to exist before the first widget is made, and the fixture opens real
    // windows.
    QApplication app(argc, argv);
    TstGuidance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guidance.moc"
