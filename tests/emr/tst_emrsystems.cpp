/*
 * Runs the systems maintenance window and the word-list file code against a real practice engine
 * and checks the results in the database tables. A test fills the exam, system and word tables
 * through the Add helpers, opens the window or calls the file code directly, then reads the tables
 * back through cursors of its own, so what was stored is compared and not just what the window
 * shows. The fixture, the temporary folder and the window's static hooks are shared by all tests:
 * init empties the three tables before each one and cleanup resets the hooks after it. Two tests
 * stop and restart the fixture to get a new practice.
 */
#include "emrfixture.h"

#include "billing/lookupform.h"
#include "emr/emrforms.h"
#include "emr/emrsystemsform.h"
#include "emr/wordlistfile.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "framework/lookuplist.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

// Exam templates kept in the systems maintenance window and carried between practices as
// word-list files.

namespace {

// One template word as read back from the table. Words fills it by position, so the order of the
// members has to match the order of the fields listed there.
struct TWordRow
{
    QString Code;
    QString Category;
    qint64 Line;
    QString Word;
    QString Notes;
};

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// expected bytes fails in both cases.
QByteArray ReadBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly cuts an existing file to nothing first. QVERIFY returns from this helper alone: a
// failed open is recorded as a failure, but the calling test goes on to its next line.
void WriteBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Whether the grid has a cell open for typing.
bool Editing(const TDBGrid &grid)
{
    // The cell editor is a line edit living under the grid's viewport. One that exists but is
    // hidden counts as not editing.
    const auto *editor = grid.viewport()->findChild<QLineEdit *>();
    return editor && editor->isVisible();
}

} // namespace

class TstEMRSystems : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // One folder for the whole run, deleted with the test object. Files stay from one test to the
    // next, so each test uses file names of its own.
    QTemporaryDir m_folder;

    void AddExam(const QString &code, const QString &desc, const QString &kind, int printOrder,
                 bool showNr)
    {
        m_fx.Add(*m_fx.Form->ExamLookup, {{"CODE", code}, {"DESC", desc}, {"EXAM_TYPE", kind},
                                          {"PRINT_ORD", printOrder}, {"SHOWNR", showNr}});
    }

    void AddSystem(const QString &code, const QString &desc, const QString &exam, int order,
                   bool required)
    {
        m_fx.Add(*m_fx.Form->SystemLookup,
                 {{"CODE", code}, {"DESC", desc}, {"EXAM", exam}, {"SYS_ORDER", order},
                  {"SHOWNR", true}, {"REQUIRED", required}});
    }

    // A template word is a row with visit 0 and no patient. Both matter: Words skips rows that
    // have either one set.
    void AddWord(const QString &exam, const QString &system, const QString &category, int line,
                 const QString &word, const QString &notes = {})
    {
        QVariantMap values{{"VISIT", 0},           {"EXAM_TYPE", exam}, {"CODE", system},
                           {"CATEGORY", category}, {"LINE", line},      {"DESC", word}};
        // Without expanded text the NOTES field is left out of the row altogether instead of being
        // written as an empty string.
        if (!notes.isEmpty())
            values.insert(QStringLiteral("NOTES"), notes);
        m_fx.Add(*m_fx.Form->System, values);
    }

    // The template rows of the exam in key order (system, category, line).
    QList<TWordRow> Words(const QString &exam)
    {
        // A separate cursor does the reading, with its own index and position, so checking the
        // rows does not move the table the fixture's form uses.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->System);
        cursor.SetIndexName(QStringLiteral("CODE"));
        cursor.Open();
        QList<TWordRow> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            // The table holds patients' findings beside the template words. The visit number alone
            // does not tell them apart, since a finding made outside a visit also has visit 0; the
            // empty patient field settles it.
            if (cursor.FieldByName(QStringLiteral("VISIT")).AsInteger() != 0
                || !cursor.FieldByName(QStringLiteral("PATIENT")).AsString().isEmpty()
                || cursor.FieldByName(QStringLiteral("EXAM_TYPE")).AsString() != exam)
                continue;
            rows.append({cursor.FieldByName(QStringLiteral("CODE")).AsString(),
                         cursor.FieldByName(QStringLiteral("CATEGORY")).AsString(),
                         cursor.FieldByName(QStringLiteral("LINE")).AsInteger(),
                         cursor.FieldByName(QStringLiteral("DESC")).AsString(),
                         cursor.FieldByName(QStringLiteral("NOTES")).AsString()});
        }
        return rows;
    }

    // Gives "line:word" for one category, so the rows of AddEnt come out as "1:normal" and
    // "2:clear". Systems are not told apart: with several systems in the exam, their words follow
    // each other in key order.
    QStringList WordTexts(const QString &exam, const QString &category = QStringLiteral("1"))
    {
        QStringList texts;
        for (const TWordRow &row : Words(exam))
            if (row.Category == category)
                texts.append(QString::number(row.Line) + u':' + row.Word);
        return texts;
    }

    // CODE:EXAM:SYS_ORDER:REQUIRED of every system row of the exam, in order.
    QStringList Systems(const QString &exam)
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->SystemLookup);
        cursor.SetIndexName(QStringLiteral("EXAM"));
        cursor.Open();
        QStringList rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            if (cursor.FieldByName(QStringLiteral("EXAM")).AsString() != exam)
                continue;
            // The parts are code, description, order and required flag. A description may itself
            // hold a colon, so the EARS system of AddEnt reads "EARS:Ears::1:T", with two colons
            // in a row.
            rows.append(QStringList{cursor.FieldByName(QStringLiteral("CODE")).AsString(),
                                    cursor.FieldByName(QStringLiteral("DESC")).AsString(),
                                    cursor.FieldByName(QStringLiteral("SYS_ORDER")).AsString(),
                                    cursor.FieldByName(QStringLiteral("REQUIRED")).AsBoolean()
                                        ? QStringLiteral("T")
                                        : QStringLiteral("F")}
                            .join(u':'));
        }
        return rows;
    }

    // Shows the window without a modal loop, so the test can go on clicking its buttons. The
    // caller owns the window; closing it with reject or OK does not free it.
    std::unique_ptr<TEMRSystemsForm> Open(const QString &exam)
    {
        auto form = std::make_unique<TEMRSystemsForm>();
        form->ExamCode = exam;
        // Messages raised while opening go to this recorder and end up as warnings in the test
        // log. It is gone when the method returns, and the tests that count messages create their
        // own recorder after this call, so opening messages do not upset their counts.
        TMessageRecorder opening;
        form->show();
        // Focus moves (and the memos' edits) need the window active.
        QApplication::setActiveWindow(form.get());
        for (const TRecordedMessage &message : opening.Messages())
            qWarning("on opening: %s", qPrintable(message.text));
        return form;
    }

    // The ENT template of the round trip.
    void AddEnt(const QString &exam = QStringLiteral("ENT"))
    {
        AddExam(exam, QStringLiteral("Ear nose throat"), QStringLiteral("PHYS"), 3, true);
        AddSystem(QStringLiteral("EARS"), QStringLiteral("Ears:"), exam, 1, true);
        AddWord(exam, QStringLiteral("EARS"), QStringLiteral("1"), 1, QStringLiteral("normal"),
                QStringLiteral("within normal limits"));
        AddWord(exam, QStringLiteral("EARS"), QStringLiteral("1"), 2, QStringLiteral("clear"));
    }

    // Clicks Export in a window on the exam, then closes it by reject. The hook answers in place
    // of a file dialog and gives the name only when a file to save is asked for. It holds a copy
    // of the name, because the hook is static and outlives this call until cleanup.
    void ExportThroughWindow(const QString &exam, const QString &fileName)
    {
        TEMRSystemsForm::ChooseFile = [fileName](QWidget *, bool save) {
            return save ? fileName : QString();
        };
        auto form = Open(exam);
        form->BitBtnExport->click();
        form->reject();
    }

    // The counterpart of ExportThroughWindow: here the name is given only when a file to open is
    // asked for. The exam passed in is the one the window is opened on, which need not be the exam
    // code written in the file.
    void ImportThroughWindow(const QString &exam, const QString &fileName)
    {
        TEMRSystemsForm::ChooseFile = [fileName](QWidget *, bool save) {
            return save ? QString() : fileName;
        };
        auto form = Open(exam);
        form->BitBtnImport->click();
        form->reject();
    }

    // A system with five words in category 1, the window on it and category 1 focused.
    std::unique_ptr<TEMRSystemsForm> FiveWords(int current)
    {
        AddExam(QStringLiteral("SKIN"), QStringLiteral("Skin"), QStringLiteral("PHYS"), 1, true);
        AddSystem(QStringLiteral("SKINSYS"), QStringLiteral("Skin:"), QStringLiteral("SKIN"), 1,
                  false);
        for (int i = 1; i <= 5; ++i)
            AddWord(QStringLiteral("SKIN"), QStringLiteral("SKINSYS"), QStringLiteral("1"), i,
                    QStringLiteral("w%1").arg(i));
        auto form = Open(QStringLiteral("SKIN"));
        form->activateWindow();
        // The word commands work on the grid that has the focus, so the grid needs it before a
        // button is clicked. Grid 0 shows category 1, grid 1 category 2.
        form->DBGrid[0]->setFocus();
        // The parameter counts from 1 like the line numbers, the model's rows from 0: FiveWords(3)
        // stands on row 2, the word w3.
        form->DBGrid[0]->setCurrentIndex(form->DBGrid[0]->model()->index(current - 1, 0));
        return form;
    }

    // Takes the focus out of the word grids, so that the word commands find no list to work on.
    static void ListBoxFocus(TEMRSystemsForm &form) { form.ListBoxSystems->setFocus(); }

    void ClearTemplates()
    {
        for (TTable *table : {m_fx.Form->ExamLookup, m_fx.Form->SystemLookup, m_fx.Form->System})
            m_fx.Clear(*table);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the tests of the whole class, so a machine without the
        // engine reports a skip and not a row of failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }
    // Runs before each test. A newly started practice comes with its own templates, and the tests
    // compare whole lists and row counts, so they need empty tables to begin with.
    void init() { ClearTemplates(); }
    // Runs after a failed test too. The hooks are static and may refer to local variables of the
    // test that set them, so they must not stay in place for the next one.
    void cleanup()
    {
        TEMRSystemsForm::ChooseFile = nullptr;
        TEMRSystemsForm::EditSystemCode = nullptr;
    }

    void wordListFileIsCheckedBeforeUse_data()
    {
        QTest::addColumn<QString>("text");
        // The number of records Parse should return, or -1 when it should refuse the text.
        QTest::addColumn<int>("records");
        const QString good = QStringLiteral(
            "ENT~~Ear nose throat~~PHYS~~3~~True~~EARS~~Ears:~~1~~1~~True~~normal~~wnl^^");
        // Fields are parted by "~~" and a record ends with "^^".
        QTest::newRow("twelve fields") << good << 1;
        // The separator after the word stays even when nothing follows it. That is also how Export
        // writes a word without expanded text.
        QTest::newRow("eleven fields, no expanded text")
            << QStringLiteral("ENT~~E~~PHYS~~3~~False~~EARS~~Ears:~~1~~1~~False~~clear~~^^") << 1;
        QTest::newRow("line break after the last record") << good + QStringLiteral("\r\n") << 1;
        QTest::newRow("nine fields") << QStringLiteral("a~~b~~c~~d~~e~~f~~g~~h~~i^^") << -1;
        // One short record refuses the whole text; the good record before it is not returned on
        // its own.
        QTest::newRow("good record then a short one")
            << good + QStringLiteral("ENT~~E~~PHYS~~3~~True~~EARS^^") << -1;
        // The x stands in the ninth field; the record has the right number of fields, so only a
        // check of the value can refuse it.
        QTest::newRow("system order not a number")
            << QStringLiteral("ENT~~E~~PHYS~~3~~True~~EARS~~Ears:~~1~~x~~True~~w~~^^") << -1;
        QTest::newRow("logical field not True or False")
            << QStringLiteral("ENT~~E~~PHYS~~3~~yes~~EARS~~Ears:~~1~~1~~True~~w~~^^") << -1;
        QTest::newRow("empty file") << QString() << -1;
        QTest::newRow("a text file") << QStringLiteral("Dear patient,\r\nplease call.\r\n") << -1;
    }
    void wordListFileIsCheckedBeforeUse()
    {
        QFETCH(QString, text);
        QFETCH(int, records);
        // Both outcomes are checked. If Parse returns for a text it should refuse, the size can
        // never equal -1 and the test fails; if it throws for a good text, the comparison in the
        // handler fails.
        try {
            const QList<TWordListRecord> parsed = TWordListFile::Parse(text);
            // Has to come before the first record is read: on a mismatch QCOMPARE leaves the test,
            // so constFirst is not called on an empty list.
            QCOMPARE(int(parsed.size()), records);
            QCOMPARE(parsed.constFirst().SystemCode, QStringLiteral("EARS"));
        } catch (const EWordListError &error) {
            QCOMPARE(records, -1);
            QCOMPARE(error.Message(), QStringLiteral("The file is not a valid word list."));
        }
    }

    void wordListRoundTripThroughSecondPractice()
    {
        AddEnt();
        const QString file = m_folder.filePath(QStringLiteral("ent.wl"));
        // A longer file of the same name is replaced, not overwritten in part.
        WriteBytes(file, QByteArray(500, 'x'));
        ExportThroughWindow(QStringLiteral("ENT"), file);
        // Exam and system fields are repeated in the record of each word; the two records differ
        // only in the word and its expanded text. The line numbers 1 and 2 are not in the file, so
        // the order of the records is what carries the order of the words.
        QCOMPARE(ReadBytes(file),
                 QByteArray("ENT~~Ear nose throat~~PHYS~~3~~True~~EARS~~Ears:~~1~~1~~True~~"
                            "normal~~within normal limits^^ENT~~Ear nose throat~~PHYS~~3~~True~~"
                            "EARS~~Ears:~~1~~1~~True~~clear~~^^"));

        // A second practice.
        m_fx.Stop();
        QVERIFY(m_fx.Start());
        // The restarted practice brings its shipped templates, which would spoil the row counts
        // further down.
        ClearTemplates();
        // Each value differs from the one in the file: description, type, print order 9 against 3,
        // and the flag. A field the import forgot to replace would therefore show.
        AddExam(QStringLiteral("ENT2"), QStringLiteral("Old exam"), QStringLiteral("ROS"), 9,
                false);
        AddSystem(QStringLiteral("OLDSYS"), QStringLiteral("Old:"), QStringLiteral("ENT2"), 1,
                  false);
        AddWord(QStringLiteral("ENT2"), QStringLiteral("OLDSYS"), QStringLiteral("1"), 1,
                QStringLiteral("old"));
        // A patient's findings of the exam outside a visit are not template rows.
        m_fx.Add(*m_fx.Form->System, {{"VISIT", 0}, {"PATIENT", "SMITH"}, {"EXAM_TYPE", "ENT2"},
                                      {"CODE", "OLDSYS"}, {"NOTES", "kept"}});
        ImportThroughWindow(QStringLiteral("ENT2"), file);

        const QVariantMap exam =
            KeyedRow(*m_fx.Form->ExamLookup, QStringLiteral("CODE"), {QStringLiteral("ENT2")});
        QCOMPARE(exam.value("DESC").toString(), QStringLiteral("Ear nose throat"));
        QCOMPARE(exam.value("EXAM_TYPE").toString(), QStringLiteral("PHYS"));
        QCOMPARE(exam.value("PRINT_ORD").toString(), QStringLiteral("3"));
        QVERIFY(exam.value("SHOWNR").toBool());
        // The file was written for ENT, but its rows go to the exam the window is open on. A count
        // of one shows that no ENT row was added beside ENT2.
        QCOMPARE(m_fx.Count(*m_fx.Form->ExamLookup), 1);
        // The old system is gone, not merely joined by the new one.
        QCOMPARE(Systems(QStringLiteral("ENT2")), QStringList{QStringLiteral("EARS:Ears::1:T")});
        const QList<TWordRow> words = Words(QStringLiteral("ENT2"));
        QCOMPARE(words.size(), 2);
        QCOMPARE(words[0].Word, QStringLiteral("normal"));
        QCOMPARE(words[0].Notes, QStringLiteral("within normal limits"));
        QCOMPARE(words[1].Word, QStringLiteral("clear"));
        QCOMPARE(words[1].Notes, QString());
        QCOMPARE(KeyedRow(*m_fx.Form->System, QStringLiteral("PATIENT"),
                          {QStringLiteral("SMITH")})
                     .value("NOTES")
                     .toString(),
                 QStringLiteral("kept"));

        // A bad file is refused before anything is deleted.
        const QString bad = m_folder.filePath(QStringLiteral("bad.wl"));
        // Nine fields, too few for a record.
        WriteBytes(bad, "a~~b~~c~~d~~e~~f~~g~~h~~i^^");
        TMessageRecorder messages;
        ImportThroughWindow(QStringLiteral("ENT2"), bad);
        QCOMPARE(messages.Last().text, QStringLiteral("The file is not a valid word list."));
        // Still the two words of the good import, so the refusal left words, system and exam as
        // they were.
        QCOMPARE(Words(QStringLiteral("ENT2")).size(), 2);
        QCOMPARE(Systems(QStringLiteral("ENT2")), QStringList{QStringLiteral("EARS:Ears::1:T")});
        QCOMPARE(m_fx.Count(*m_fx.Form->ExamLookup), 1);
    }

    void exportToAFolderThatIsNotThereSaysSo()
    {
        AddEnt();
        // filePath only puts the name together; it does not create the folder, so opening the file
        // for writing has to fail.
        const QString file = m_folder.filePath(QStringLiteral("missing/ent.wl"));
        TMessageRecorder messages;
        ExportThroughWindow(QStringLiteral("ENT"), file);
        QCOMPARE(messages.Last().text, QStringLiteral("Cannot create file ") + file);
        QVERIFY(!QFile::exists(file));
    }

    void importIsAllOrNothing()
    {
        AddEnt(QStringLiteral("ENT2"));
        const QString file = m_folder.filePath(QStringLiteral("nose.wl"));
        WriteBytes(file, "X~~Nose~~PHYS~~1~~True~~NOSE~~Nose:~~1~~1~~False~~patent~~^^");
        // Another workstation holds one of ENT2's words in edit: the import fails there,
        // after the exam and system rows were already deleted.
        auto other = std::make_unique<TDatabase>(m_fx.Practice->Engine().Params());
        TTable held(other.get());
        held.SetTableName(m_fx.Form->System->TableName());
        held.Open();
        // The lock must be on a row the import has to delete, here the second word of ENT2.
        // Without a match the Edit below would hold some other row.
        QVERIFY(held.Locate(QStringLiteral("DESC"), {QStringLiteral("clear")}));
        held.Edit();
        TMessageRecorder messages;
        // Import is called directly and not through the window, so the exception reaches the test.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 TWordListFile::Import(QStringLiteral("ENT2"), file));
        // Gives up the record before the tables are read back and before the next test clears
        // them.
        held.Cancel();
        QCOMPARE(KeyedRow(*m_fx.Form->ExamLookup, QStringLiteral("CODE"),
                          {QStringLiteral("ENT2")})
                     .value("DESC")
                     .toString(),
                 QStringLiteral("Ear nose throat"));
        QCOMPARE(Systems(QStringLiteral("ENT2")), QStringList{QStringLiteral("EARS:Ears::1:T")});
        // Both words are back, including "normal", which comes before the held word in key order.
        // The rows must be as before in all three tables, or an import that failed half way would
        // cost the practice its template.
        QCOMPARE(WordTexts(QStringLiteral("ENT2")),
                 (QStringList{QStringLiteral("1:normal"), QStringLiteral("2:clear")}));
        QCOMPARE(Systems(QStringLiteral("X")), QStringList());
    }

    void newWordStartsAsADotOpenForTyping()
    {
        auto form = FiveWords(5);
        // The window stands on the last of five words, so Down has nowhere to go and adds a sixth.
        // It is sent to the grid directly and does not depend on where the focus is.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(form->DBGrid[0], &down);
        QCOMPARE(WordTexts(QStringLiteral("SKIN")).constLast(), QStringLiteral("6:."));
        QVERIFY(Editing(*form->DBGrid[0]));
        // Closed with the cell still open.
        form->reject();

        // The first word of an empty list.
        AddSystem(QStringLiteral("SKIN2"), QStringLiteral("More:"), QStringLiteral("SKIN"), 2,
                  false);
        // The new window is built and shown before the assignment destroys the old one, which has
        // been closed by then.
        form = Open(QStringLiteral("SKIN"));
        form->ListBoxSystems->setCurrentRow(1);
        QCOMPARE(form->DBGrid[1]->model()->rowCount(), 0);
        form->activateWindow();
        form->DBGrid[1]->setFocus();
        form->BitBtnInsert->click();
        QCOMPARE(WordTexts(QStringLiteral("SKIN"), QStringLiteral("2")),
                 QStringList{QStringLiteral("1:.")});
        QVERIFY(Editing(*form->DBGrid[1]));
        // "&OK" leaves the focus in the grid: the word being typed is kept.
        form->DBGrid[1]->viewport()->findChild<QLineEdit *>()->setText(QStringLiteral("scaly"));
        form->BitBtnOK->click();
        QCOMPARE(WordTexts(QStringLiteral("SKIN"), QStringLiteral("2")),
                 QStringList{QStringLiteral("1:scaly")});
    }

    void importKeepsASystemCodeOtherExamsUse()
    {
        AddEnt();
        AddSystem(QStringLiteral("EARS2"), QStringLiteral("Other"), QStringLiteral("OTHER"), 1,
                  false);
        const QString file = m_folder.filePath(QStringLiteral("shared.wl"));
        // The exam code X in the file is ignored. EARS is a code the ENT exam already has, and the
        // file differs from it in the required flag, so an overwritten system row would show as F.
        WriteBytes(file, "X~~Exam~~PHYS~~1~~True~~EARS~~Ears:~~1~~1~~False~~pink~~^^"
                         "X~~Exam~~PHYS~~1~~True~~EARS~~Ears:~~1~~1~~False~~dry~~^^");
        // The result counts the records imported. NEWENT has no exam row beforehand, and the
        // import must cope with that.
        QCOMPARE(TWordListFile::Import(QStringLiteral("NEWENT"), file), 2);
        // EARS stays the ENT exam's system; the words still come under NEWENT.
        QCOMPARE(Systems(QStringLiteral("NEWENT")), QStringList());
        QCOMPARE(Systems(QStringLiteral("ENT")), QStringList{QStringLiteral("EARS:Ears::1:T")});
        QCOMPARE(WordTexts(QStringLiteral("NEWENT")),
                 (QStringList{QStringLiteral("1:pink"), QStringLiteral("1:dry")}));
        QCOMPARE(WordTexts(QStringLiteral("NEWENT"), QStringLiteral("2")), QStringList());
    }

    void wordListFileIsWindows1252()
    {
        AddExam(QStringLiteral("NAMES"), QStringLiteral("Names"), QString(), 1, false);
        AddSystem(QStringLiteral("NAMESYS"), QStringLiteral("Names:"), QStringLiteral("NAMES"), 1,
                  false);
        // Three cases in one row: a letter of the code page, the euro sign, which Windows-1252
        // keeps at 0x80, and an omega, which the code page does not have.
        AddWord(QStringLiteral("NAMES"), QStringLiteral("NAMESYS"), QStringLiteral("1"), 1,
                QStringLiteral("Zo\u00eb"), QStringLiteral("\u20ac 5 \u03a9"));
        const QString file = m_folder.filePath(QStringLiteral("names.wl"));
        QVERIFY(TWordListFile::Export(QStringLiteral("NAMES"), file));
        const QByteArray bytes = ReadBytes(file);
        // The omega has become a question mark. A hex escape runs on as long as hex digits follow,
        // so text placed after \xeb or \x80 must not begin with one.
        QVERIFY(bytes.contains("~~Zo\xeb~~\x80 5 ?^^"));

        const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
        // An outside check of the encoding, made only where the iconv program is installed.
        if (!iconv.isEmpty()) {
            QProcess process;
            process.start(iconv, {QStringLiteral("-f"), QStringLiteral("CP1252"),
                                  QStringLiteral("-t"), QStringLiteral("UTF-8"), file});
            QVERIFY(process.waitForFinished());
            QVERIFY(QString::fromUtf8(process.readAllStandardOutput())
                        .contains(QStringLiteral("~~Zo\u00eb~~\u20ac 5 ?^^")));
        }

        // Imports the exam over itself. The one word must be replaced and not doubled.
        TWordListFile::Import(QStringLiteral("NAMES"), file);
        const QList<TWordRow> words = Words(QStringLiteral("NAMES"));
        QCOMPARE(words.size(), 1);
        QCOMPARE(words[0].Word, QStringLiteral("Zo\u00eb"));
        QVERIFY(TWordListFile::Export(QStringLiteral("NAMES"), file));
        // The omega was lost in the first export, so the second is compared with the first file
        // and not with the original text. From then on, nothing more may change.
        QCOMPARE(ReadBytes(file), bytes);
    }

    void insertWordTakesTheCurrentPlace()
    {
        auto form = FiveWords(3);
        TMessageRecorder messages;
        form->BitBtnInsert->click();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(WordTexts(QStringLiteral("SKIN")),
                 (QStringList{"1:w1", "2:w2", "3:.", "4:w3", "5:w4", "6:w5"}));
        form->DBGrid[0]->setFocus();
        form->ButtonMoveDown->click();
        QCOMPARE(WordTexts(QStringLiteral("SKIN")),
                 (QStringList{"1:w1", "2:w2", "3:w3", "4:.", "5:w4", "6:w5"}));
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(form->DBGrid[0], &f5);
        QKeyEvent f5Again(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(form->DBGrid[0], &f5Again);
        QCOMPARE(WordTexts(QStringLiteral("SKIN")),
                 (QStringList{"1:w1", "2:.", "3:w2", "4:w3", "5:w4", "6:w5"}));
        form->reject();
    }

    void wordListHoldsSeventeenWords()
    {
        auto form = FiveWords(1);
        // Five words are there already, so these twelve fill the list to seventeen.
        for (int i = 6; i <= 17; ++i)
            QVERIFY(form->AppendWord(0, QStringLiteral("w%1").arg(i)));
        TMessageRecorder messages;
        QVERIFY(!form->AppendWord(0, QStringLiteral("w18")));
        form->DBGrid[0]->setFocus();
        // The full list refuses the button as well as AppendWord, and without a message. The last
        // word is still w17, so nothing was pushed off the end to make room.
        form->BitBtnInsert->click();
        QCOMPARE(messages.Count(), 0);
        const QStringList words = WordTexts(QStringLiteral("SKIN"));
        QCOMPARE(words.size(), 17);
        QCOMPARE(words.constLast(), QStringLiteral("17:w17"));
        form->reject();
    }

    void wordCommandsNeedAWordList()
    {
        auto form = FiveWords(2);
        ListBoxFocus(*form);
        TMessageRecorder messages;
        form->BitBtnInsert->click();
        form->BitBtnDelete->click();
        form->ButtonMoveUp->click();
        form->ButtonMoveDown->click();
        // Four clicks but three messages: not each of the commands reports that no list has the
        // focus. The list below is still complete, so none of them changed it.
        QCOMPARE(messages.Count(), 3);
        for (const auto &message : messages.Messages())
            QCOMPARE(message.text, QStringLiteral("Please select word list column 1-4."));
        QCOMPARE(WordTexts(QStringLiteral("SKIN")).size(), 5);

        form->DBGrid[0]->setFocus();
        messages.Answer(mrYes);
        // Deletes w2, the word FiveWords made current. The later words move up, so the lines stay
        // numbered without a gap: w3 goes from 3 to 2.
        form->BitBtnDelete->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete this word?"));
        QCOMPARE(WordTexts(QStringLiteral("SKIN")),
                 (QStringList{"1:w1", "2:w3", "3:w4", "4:w5"}));
        form->reject();
    }

    void newSystemRefusesACodeInUse()
    {
        AddEnt(QStringLiteral("ENT2"));
        auto form = Open(QStringLiteral("ENT2"));
        TMessageRecorder messages;
        // This test has not set an editor yet. The click must pass without a message.
        form->BitBtnNewSystem->click();
        QCOMPARE(messages.Count(), 0);

        // The hook below refers to this variable, so the test can change the answer between two
        // clicks.
        QString given = QStringLiteral("EARS");
        TEMRSystemsForm::EditSystemCode = [&given](QWidget *, QString &code, QString &desc) {
            code = given;
            desc = QStringLiteral("  Nose:  ");
            return 13;
        };
        form->BitBtnNewSystem->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Code 'EARS' already in use for 'ENT2'."));
        QCOMPARE(form->ListBoxSystems->count(), 1);

        given = QStringLiteral(" NOSE ");
        // Code and description come back with blanks around them and are stored trimmed, as the
        // row "NOSE:Nose::2:F" shows. The new system goes to the end of the list with the next
        // order number, becomes the current one and is not required.
        form->BitBtnNewSystem->click();
        QCOMPARE(form->ListBoxSystems->count(), 2);
        QCOMPARE(form->ListBoxSystems->item(1)->text(), QStringLiteral("      NOSE - Nose:"));
        QCOMPARE(form->CurrentSystem, 1);
        QCOMPARE(Systems(QStringLiteral("ENT2")),
                 (QStringList{"EARS:Ears::1:T", "NOSE:Nose::2:F"}));
        // The new system's word lists are its own.
        QCOMPARE(form->DBGrid[0]->model()->rowCount(), 0);
        form->reject();
    }

    void newSystemOpensTheLookupEditor()
    {
        AddEnt(QStringLiteral("ENT2"));
        RegisterEMRForms();
        auto form = Open(QStringLiteral("ENT2"));
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        // Plays the user when the dialog comes up: it fills in the fields, clicks OK and returns
        // the dialog's result to the code that opened it. The cast takes for granted that the
        // dialog shown is a TLookupForm.
        dialogs.Answer([](QDialog &shown) {
            auto &editor = static_cast<TLookupForm &>(shown);
            editor.show();
            editor.MaskEditCode->setText(QStringLiteral("throat"));
            editor.MaskEditDesc->setText(QStringLiteral("Throat:"));
            editor.BitBtnOK->click();
            return editor.result();
        });
        form->BitBtnNewSystem->click();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().title, QStringLiteral("Edit Lookup Code"));
        QCOMPARE(messages.Count(), 0);
        const QStringList systems = Systems(QStringLiteral("ENT2"));
        // Typed as "throat", the code must be stored in capitals. Only the beginning of the row is
        // compared, which leaves order and flag open.
        QVERIFY2(systems.last().startsWith(QStringLiteral("THROAT:Throat:")),
                 qPrintable(systems.join(u' ')));
        form->reject();
    }

    void deleteSystemRefusedWhileFindingsUseIt()
    {
        AddEnt(QStringLiteral("ENT2"));
        AddSystem(QStringLiteral("NOSE"), QStringLiteral("Nose:"), QStringLiteral("ENT2"), 2,
                  false);
        AddWord(QStringLiteral("ENT2"), QStringLiteral("NOSE"), QStringLiteral("2"), 1,
                QStringLiteral("patent"));
        // A finding: it has a visit and a patient and uses the EARS code. AddWord could not make
        // it, as that writes visit 0 and no patient.
        m_fx.Add(*m_fx.Form->System, {{"VISIT", 30000001}, {"PATIENT", "SMITH"},
                                      {"EXAM_TYPE", "ENT2"}, {"CODE", "EARS"},
                                      {"NOTES", "normal"}});
        auto form = Open(QStringLiteral("ENT2"));
        TMessageRecorder messages;
        // The answer is set to Yes, so when EARS stays it is because of the finding and not
        // because the question was declined.
        messages.Answer(mrYes);
        form->BitBtnDeleteSystem->click();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("System code EARS has already been used in an exam and cannot "
                                "be deleted."));
        QCOMPARE(Systems(QStringLiteral("ENT2")).size(), 2);

        // NOSE has only a template word and no finding, so here the question is asked and the
        // answer decides.
        form->ListBoxSystems->setCurrentRow(1);
        messages.Answer(mrNo);
        form->BitBtnDeleteSystem->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Do you wish to delete this system?"));
        QCOMPARE(Systems(QStringLiteral("ENT2")).size(), 2);
        messages.Answer(mrYes);
        form->BitBtnDeleteSystem->click();
        QCOMPARE(Systems(QStringLiteral("ENT2")), QStringList{"EARS:Ears::1:T"});
        // The words of the system have to go with it, or they would be left under a code that no
        // longer has a system row.
        QCOMPARE(WordTexts(QStringLiteral("ENT2"), QStringLiteral("2")), QStringList());
        QCOMPARE(form->ListBoxSystems->count(), 1);
        form->reject();
    }

    void systemOrderIsStoredOnlyByOK()
    {
        AddEnt(QStringLiteral("ENT2"));
        AddSystem(QStringLiteral("NOSE"), QStringLiteral("Nose:"), QStringLiteral("ENT2"), 2,
                  false);
        {
            // The inner block destroys the window before the tables are read, so the check sees
            // the state after it is completely gone.
            auto form = Open(QStringLiteral("ENT2"));
            form->ButtonSystemDown->click();
            // The selection follows the moved system: EARS was at 0 and is now at 1, still
            // current.
            QCOMPARE(form->CurrentSystem, 1);
            QCOMPARE(form->ListBoxSystems->item(0)->text(), QStringLiteral("      NOSE - Nose:"));
            // The check mark is the required flag. Both changes, order and flag, must be dropped
            // by reject.
            form->ListBoxSystems->item(0)->setCheckState(Qt::Checked);
            form->reject();
        }
        QCOMPARE(Systems(QStringLiteral("ENT2")),
                 (QStringList{"EARS:Ears::1:T", "NOSE:Nose::2:F"}));
        {
            auto form = Open(QStringLiteral("ENT2"));
            form->ButtonSystemDown->click();
            // After the move, item 0 is NOSE and item 1 is EARS. OK numbers the systems by their
            // place in the list, so NOSE gets 1 and EARS 2.
            form->ListBoxSystems->item(0)->setCheckState(Qt::Checked);
            form->ListBoxSystems->item(1)->setCheckState(Qt::Unchecked);
            form->BitBtnOK->click();
        }
        QCOMPARE(Systems(QStringLiteral("ENT2")),
                 (QStringList{"NOSE:Nose::1:T", "EARS:Ears::2:F"}));
    }

    void expandedTextAndExamFieldsAreStoredOnClose()
    {
        AddEnt(QStringLiteral("ENT2"));
        {
            auto form = Open(QStringLiteral("ENT2"));
            form->DBEditDesc->setFocus();
            form->DBEditDesc->selectAll();
            QTest::keyClicks(form->DBEditDesc, QStringLiteral("Ears and nose"));
            // The memo belongs to the current word of grid 0, here "normal". Moving the focus on
            // also leaves the description field with its new text in it.
            form->DBMemo[0]->setFocus();
            form->DBMemo[0]->selectAll();
            QTest::keyClicks(form->DBMemo[0], QStringLiteral("nothing abnormal"));
            // Leaves the memo before OK is clicked, so the typed text is no longer in a focused
            // field.
            form->DBGrid[0]->setFocus();
            form->BitBtnOK->click();
        }
        QCOMPARE(KeyedRow(*m_fx.Form->ExamLookup, QStringLiteral("CODE"),
                          {QStringLiteral("ENT2")})
                     .value("DESC")
                     .toString(),
                 QStringLiteral("Ears and nose"));
        QCOMPARE(Words(QStringLiteral("ENT2")).constFirst().Notes,
                 QStringLiteral("nothing abnormal"));
    }

    void menuOpensTheChosenExam()
    {
        AddEnt(QStringLiteral("ENT2"));
        AddExam(QStringLiteral("EYE"), QStringLiteral("Eye exam"), QStringLiteral("PHYS"), 2,
                true);
        QString shownCode;
        // Starts at a number no window can show, so the last check fails if the systems window
        // never came up.
        int shownSystems = -1;
        // OpenExamWordLists does not return until its windows are closed, so the clicks have to be
        // queued beforehand. The timer fires inside the event loop of the exam list.
        QTimer::singleShot(0, [&] {
            auto *list = qobject_cast<TLookupList *>(QApplication::activeModalWidget());
            if (!list || !list->ListTable()->Locate(QStringLiteral("CODE"), {QStringLiteral("ENT2")})) {
                qWarning("no exam list on ENT2");
                // The list has to be closed even when the exam is not found, or the call would
                // wait for a user for ever.
                if (list)
                    list->BitBtnCancelClick();
                return;
            }
            // Queued before the list is accepted, because the systems window then opens with an
            // event loop of its own and control comes back here only after it is closed.
            QTimer::singleShot(0, [&] {
                auto *form = qobject_cast<TEMRSystemsForm *>(QApplication::activeModalWidget());
                if (!form)
                    return;
                shownCode = form->ExamCode;
                shownSystems = form->ListBoxSystems->count();
                form->BitBtnOK->click();
            });
            list->BitBtnOKClick();
        });
        OpenExamWordLists();
        QCOMPARE(shownCode, QStringLiteral("ENT2"));
        QCOMPARE(shownSystems, 1);
    }

    void newPracticeHasATemplateForEveryCode()
    {
        // A practice started for the first time, with the shipped defaults.
        m_fx.Stop();
        QVERIFY(m_fx.Start());
        QStringList codes{"HPI",       "REVIEW", "PHYSICAL", "EXAM00", "EXAM01", "EXAM05",
                          "EXAM13",    "EXAM14", "COMPLAINT", "FAMILY", "SOCIAL", "PLAN",
                          "ASSESS",    "ADVICE", "NOTES"};
        // Each number completes a code of its own, "001" giving HIST001. With the fifteen codes
        // above, that makes 31 exams to check.
        for (const char *hist : {"001", "002", "004", "006", "009", "012", "015", "018", "024",
                                 "036", "048", "060", "072", "084", "108", "204"})
            codes.append(QStringLiteral("HIST") + QLatin1String(hist));
        // Collected over all exams and not per exam: a system code belongs to one exam, and an
        // import leaves a code alone that another exam already has.
        QSet<QString> systemCodes;
        for (const QString &code : std::as_const(codes)) {
            QVERIFY2(!KeyedRow(*m_fx.Form->ExamLookup, QStringLiteral("CODE"), {code}).isEmpty(),
                     qPrintable(code));
            const QStringList systems = Systems(code);
            QVERIFY2(!systems.isEmpty(), qPrintable(code));
            const QList<TWordRow> words = Words(code);
            for (const QString &system : systems) {
                // The text before the first colon is the code, whatever colons the description
                // holds: "EARS:Ears::1:T" gives EARS.
                const QString systemCode = system.section(u':', 0, 0);
                QVERIFY2(!systemCodes.contains(systemCode), qPrintable(systemCode));
                systemCodes.insert(systemCode);
                // Only categories that have words get an entry. A missing category 1 reads as 0 in
                // the check below and fails it; categories 2 to 4 may be empty.
                QMap<QString, int> perCategory;
                for (const TWordRow &word : words)
                    if (word.Code == systemCode) {
                        QVERIFY2(QStringList({"1", "2", "3", "4"}).contains(word.Category),
                                 qPrintable(systemCode));
                        ++perCategory[word.Category];
                    }
                QVERIFY2(perCategory.value(QStringLiteral("1")) > 0, qPrintable(systemCode));
                // The shipped lists must keep to the limit of the window, which refuses to add
                // words beyond it.
                for (int count : perCategory)
                    QVERIFY(count <= TEMRSystemsForm::MaxWords);
            }
        }
        const QList<TWordRow> hpi = Words(QStringLiteral("HPI"));
        // One known word as a sample, since the checks above count the rows but do not look at
        // their text.
        QVERIFY(std::any_of(hpi.begin(), hpi.end(), [](const TWordRow &word) {
            return word.Code == u"HPI001" && word.Word == u"*Location" && word.Category == u"1";
        }));
    }
};

// Supplies main with an application object for the windows. The class is declared in a source
// file, so its moc output has to be included here, after the class.
QTEST_MAIN(TstEMRSystems)
#include "tst_emrsystems.moc"
