/*
 * Checks the window that edits the translation table, the rule and dialog it uses to replace
 * words, and the window that selects the language. Before each test a temporary program folder is
 * made, the shared translation table is opened there and seven known rows are added. The tests
 * then work the windows by keys and clicks and compare the result with what separate tables read
 * from the same store. Texts shown by the windows join the table during a test, so some checks
 * look only at the seven rows while others count everything.
 */
#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/datagridmodel.h"
#include "framework/formglobals.h"
#include "framework/messagerecorder.h"
#include "framework/translation.h"
#include "shell/languageform.h"
#include "shell/replaceform.h"
#include "shell/selectlanguageform.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString English = QStringLiteral("ENGLISH");
const QString Translate = QStringLiteral("TRANSLATE");

// Writes through the shared table, which must already be open. Post completes the row, so that the
// separate tables used for checking can read it.
void AddTranslation(const QString &english, const QString &translation)
{
    TTable &table = *TableLanguage();
    table.Append();
    table.FieldByName(English).SetAsString(english);
    table.FieldByName(Translate).SetAsString(translation);
    table.Post();
}

// The rows of the fixture below.
const QStringList FixtureEnglish = {"New client", "Clients",   "Subclient",  "Client client",
                                    "Client",     "Patient",   "New Patient"};

// Every row of the fixture as "english|translation", in the order of the key. The windows'
// own captions join the table as they are shown in Spanish; they are left out.
QStringList StoredRows()
{
    // A table of its own leaves the shared cursor alone, and the KEY index gives the same order
    // whatever order the rows were entered in.
    TTable table(TranslationDatabase());
    table.SetTableName(TableLanguage()->TableName());
    table.SetIndexName(QStringLiteral("KEY"));
    table.Open();
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next()) {
        // Trimmed so that padding in the stored field does not spoil the comparison with the
        // fixture's texts, which is exact and minds the case.
        const QString english = table.FieldByName(English).AsString().trimmed();
        if (FixtureEnglish.contains(english))
            rows << english + u'|' + table.FieldByName(Translate).AsString().trimmed();
    }
    return rows;
}

// Counts the fixture's rows together with the captions and messages that have joined since. The
// table is opened anew on each call, so the number is that of the moment and can be ahead of a
// grid that was read earlier.
int AllRows()
{
    TTable table(TranslationDatabase());
    table.SetTableName(TableLanguage()->TableName());
    table.Open();
    return table.RecordCount();
}

// Reads the grid's model instead of the painted view, so rows scrolled out of sight are included.
// Column 0 holds the English text.
QStringList GridColumn(const TLanguageForm &form, int column)
{
    QStringList texts;
    for (int row = 0; row < form.DSTable1->rowCount(); ++row)
        texts << form.DSTable1->data(form.DSTable1->index(row, column)).toString().trimmed();
    return texts;
}

} // namespace

// Qt Test calls init and cleanup around each test, and again for each row of a test with data, so
// no case sees the edits of another.
class TstLanguageForms : public QObject
{
    Q_OBJECT

private:
    // Deleting this object removes the folder from disk. ProgramFolder points into it, so it has
    // to outlive both the window and the open table.
    std::unique_ptr<QTemporaryDir> m_programFolder;
    std::unique_ptr<TLanguageForm> m_form;

    // The window is kept in m_form, so the reference returned stays valid until cleanup or a
    // further call to Open.
    TLanguageForm &Open()
    {
        m_form = std::make_unique<TLanguageForm>();
        m_form->FormShow();
        m_form->show();
        return *m_form;
    }

private slots:
    void init()
    {
        // The resets come first so that they cannot wipe the folder and language set below. Those
        // two are in place before the table is opened, and the table is open before rows are
        // added.
        ResetProgramValues();
        ResetFormValues();
        m_programFolder = std::make_unique<QTemporaryDir>();
        ProgramFolder = m_programFolder->path() + QDir::separator();
        LanguageName = QStringLiteral("SPANISH");
        OpenTranslationTable();
        // Rows entered out of key order, so that record order and key order differ.
        AddTranslation(QStringLiteral("New client"), QStringLiteral("Nuevo cliente"));
        AddTranslation(QStringLiteral("Clients"), QStringLiteral("clientes"));
        AddTranslation(QStringLiteral("Subclient"), QStringLiteral("subcliente"));
        AddTranslation(QStringLiteral("Client client"), QStringLiteral("cliente cliente"));
        AddTranslation(QStringLiteral("Client"), QStringLiteral("cliente"));
        AddTranslation(QStringLiteral("Patient"), QStringLiteral("Paciente"));
        AddTranslation(QStringLiteral("New Patient"), QStringLiteral("Nuevo paciente"));
    }

    void cleanup()
    {
        // The order matters: the window goes first, then the shared table is closed, and only then
        // is the folder deleted, because an open file could keep it from being removed.
        m_form.reset();
        CloseTranslationTable();
        LanguageName.clear();
        m_programFolder.reset();
    }

    void replacementRule_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("words");
        QTest::addColumn<QString>("result"); // null: unchanged
        // A null string stands for "no replacement". An empty one would not do, since
        // replacementRule tells the two apart with isNull.
        const QString same;
        QTest::newRow("word at the end") << "Nuevo cliente" << "cliente" << false << true
                                         << "Nuevo paciente";
        // In "clientes" the match covers indexes 0 to 6 and the s at index 7 is a letter, so it is
        // not a whole word. The next row tests the same on the left side of the match.
        QTest::newRow("letter after") << "clientes" << "cliente" << false << true << same;
        QTest::newRow("letter before") << "subcliente" << "cliente" << false << true << same;
        QTest::newRow("only the first") << "cliente cliente" << "cliente" << false << true
                                        << "paciente cliente";
        // Only the first match is judged. The one at index 0 fails because of the s after it, and
        // the good word at index 9 is not tried, so the text stays as it is.
        QTest::newRow("first one fails, no second look")
            << "clientes cliente" << "cliente" << false << true << same;
        QTest::newRow("digit is no letter") << "cliente1" << "cliente" << false << true
                                            << "paciente1";
        // The Z is the last character of the text. The case makes sure that the letter after a
        // match is still looked at when nothing follows it.
        QTest::newRow("match one before the end")
            << "clienteZ" << "cliente" << false << true << same;
        // Without whole words the match at index 3 counts, in either case. What stands before it
        // keeps its own case, giving "SUB" followed by the replacement as typed.
        QTest::newRow("any case, without whole words")
            << "SUBCLIENTE" << "cliente" << false << false << "SUBpaciente";
        // Here the blanks around the stored text are ignored for the comparison, and they are gone
        // from the result as well.
        QTest::newRow("complete text in any case")
            << " cliente " << "CLIENTE" << true << false << "paciente";
        QTest::newRow("complete text only whole")
            << "Nuevo cliente" << "CLIENTE" << true << false << same;
        QTest::newRow("blank search") << "cliente" << "   " << false << false << same;
    }

    void replacementRule()
    {
        QFETCH(QString, translation);
        QFETCH(QString, search);
        QFETCH(bool, complete);
        QFETCH(bool, words);
        QFETCH(QString, result);
        // The replacement is passed with a blank on each side while the expected results have
        // none, so each row that changes also checks that it is trimmed.
        const std::optional<QString> replaced =
            ReplacedTranslation(translation, {search, QStringLiteral(" paciente "), complete,
                                              words});
        // Whether there is a result is compared first; the value is read only if there is one,
        // since an empty optional must not be dereferenced.
        QCOMPARE(replaced.has_value(), !result.isNull());
        if (replaced)
            QCOMPARE(*replaced, result);
    }

    void replaceThroughTheWindow_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QStringList>("changed"); // english of the rows changed
        // Of the seven rows only three change. "clientes" and "subcliente" contain the word but
        // not as a whole word, so they are not listed and must come out as they were.
        QTest::newRow("whole words")
            << "cliente" << false
            << QStringList{"Client|paciente", "Client client|paciente cliente",
                           "New client|Nuevo paciente"};
        QTest::newRow("complete text") << "CLIENTE" << true << QStringList{"Client|paciente"};
        QTest::newRow("blank search") << "  " << false << QStringList{};
    }

    void replaceThroughTheWindow()
    {
        QFETCH(QString, search);
        QFETCH(bool, complete);
        QFETCH(QStringList, changed);
        // Taken before the window is used, as the starting point for the expected rows below.
        const QStringList before = StoredRows();
        TLanguageForm &form = Open();
        // Stands in for running the dialog modally. The handler fills in the boxes, presses OK and
        // returns the dialog's result, which the window then acts on as if a user had answered.
        form.RunReplaceForm = [&](TReplaceForm &dialog) {
            dialog.show();
            QTest::keyClicks(dialog.EditSearch, search);
            QTest::keyClicks(dialog.EditReplace, QStringLiteral("paciente"));
            QCheckBox *box = complete ? dialog.CheckBoxComplete : dialog.CheckBoxWord;
            // A check box reacts to its mark and label but not to the empty space beside them. The
            // click goes 6 pixels in from the left at half height, because the middle of a wide
            // box could miss.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            QTest::mouseClick(dialog.BitBtnOK, Qt::LeftButton);
            return dialog.ModalResult;
        };
        QTest::mouseClick(form.ButtonReplace, Qt::LeftButton);

        // Starts from the old rows and swaps in only those listed, so an unlisted row that changed
        // makes the test fail too. For example, "Client|cliente" becomes "Client|paciente". The
        // order holds because only translations change.
        QStringList expected = before;
        for (const QString &row : changed) {
            const QString english = row.section(u'|', 0, 0);
            for (QString &old : expected)
                if (old.section(u'|', 0, 0) == english)
                    old = row;
        }
        QCOMPARE(StoredRows(), expected);
        QCOMPARE(form.Table1->IndexName(), QStringLiteral("KEY"));
        // With a blank search no rows are visited, so the position check below applies only to the
        // other cases.
        if (search.trimmed().isEmpty())
            return;
        // After a visit the window is back on its first row.
        TTable first(TranslationDatabase());
        first.SetTableName(TableLanguage()->TableName());
        first.SetIndexName(QStringLiteral("KEY"));
        first.Open();
        first.First();
        QCOMPARE(form.Table1->RecNo(), first.RecNo());
    }

    void filterByTheContainsBoxes()
    {
        TLanguageForm &form = Open();
        QTest::keyClicks(form.EditEnglish, QStringLiteral("  PAT "));
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        // The box itself is rewritten: "  PAT " is trimmed and put in lower case, which it must be
        // to match against Lower(English).
        QCOMPARE(form.EditEnglish->text(), QStringLiteral("pat"));
        QCOMPARE(form.EditFilter->text(), QStringLiteral("'pat' $ Lower(English)"));
        QCOMPARE(form.ButtonFilter->text(), QStringLiteral("Set Filter OFF"));
        QCOMPARE(GridColumn(form, 0), (QStringList{"New Patient", "Patient"}));

        // The same button turns the filter off again. Both boxes must be emptied and the whole
        // table shown, including captions that are not among the seven rows.
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        QCOMPARE(form.ButtonFilter->text(), QStringLiteral("Set Filter ON"));
        QVERIFY(form.EditEnglish->text().isEmpty() && form.EditFilter->text().isEmpty());
        QCOMPARE(form.DSTable1->rowCount(), AllRows());

        // Filling both boxes joins the conditions with AND. "new" alone fits "New client" and "New
        // Patient"; "pac" then leaves only the second, whose translation is "Nuevo paciente".
        QTest::keyClicks(form.EditEnglish, QStringLiteral("new"));
        QTest::keyClicks(form.EditTranslate, QStringLiteral("PAC"));
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        QCOMPARE(form.EditFilter->text(),
                 QStringLiteral("'new' $ Lower(English) AND 'pac' $ Lower(Translate)"));
        QCOMPARE(GridColumn(form, 0), QStringList{"New Patient"});
    }

    void aFilterTheTableRefusesIsReported()
    {
        TLanguageForm &form = Open();
        TMessageRecorder recorder;
        // An expression that breaks off after the equals sign, typed straight into the filter box.
        // It must bring one message and leave the table unfiltered, with the button still offering
        // to turn the filter on.
        QTest::keyClicks(form.EditFilter, QStringLiteral("ENGLISH = "));
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text, QStringLiteral("Invalid data filter entered."));
        QVERIFY(!form.Table1->Filtered());
        QCOMPARE(form.ButtonFilter->text(), QStringLiteral("Set Filter ON"));
        // The message's own text joined the table after the grid was read.
        QCOMPARE(form.DSTable1->rowCount(), AllRows() - 1);

        // A text typed with a quote stays a text.
        form.EditFilter->clear();
        QTest::keyClicks(form.EditTranslate, QStringLiteral("o'b"));
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        // Still one message in total, so the quote did not break the expression that was built
        // from the box. No translation contains the text, hence no rows.
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(form.DSTable1->rowCount(), 0);
    }

    void deleteAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        // The numbers count the fixture's seven rows, so only a yes may bring them down to six.
        QTest::newRow("yes") << mrYes << 6;
        QTest::newRow("no") << mrNo << 7;
        QTest::newRow("cancel") << mrCancel << 7;
    }

    void deleteAsks()
    {
        QFETCH(int, answer);
        QFETCH(int, rows);
        TLanguageForm &form = Open();
        TMessageRecorder recorder;
        // The answer has to be lined up before the click, because the question is asked and
        // answered while the click is being handled.
        recorder.Answer(answer);
        QTest::mouseClick(form.ButtonDelete, Qt::LeftButton);
        QCOMPARE(recorder.Last().text, QStringLiteral("Delete record?"));
        // Counts only the fixture's rows, so a message text that joins the table cannot hide the
        // deletion.
        QCOMPARE(StoredRows().size(), rows);
    }

    void reindexNeedsTheTableAlone()
    {
        TLanguageForm &form = Open();
        TMessageRecorder recorder;
        // The first run must succeed without a message although this program has the table open
        // itself; only another connection may get in the way.
        QTest::mouseClick(form.ButtonReindex, Qt::LeftButton);
        QCOMPARE(recorder.Count(), 0);

        TConnectionParams params;
        params.Kind = TConnectionParams::Engine::Sqlite;
        params.DataRoot = TranslationFolder();
        params.Key = TranslationTablePassword();
        // A second connection to the same folder plays another user. The table on it is declared
        // after it and so is closed before it when the test ends.
        TDatabase other(params);
        TTable held(&other);
        held.SetTableName(TableLanguage()->TableName());
        held.Open();
        QTest::mouseClick(form.ButtonReindex, Qt::LeftButton);
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text, QStringLiteral("Cannot access file exclusively."));
        // After the refusal everything must be as before: the window's table open and shared, the
        // program's own table open, and translation still working.
        QVERIFY(form.Table1->Active());
        QVERIFY(!form.Table1->Exclusive());
        QVERIFY(TableLanguage()->Active());
        QCOMPARE(form.DSTable1->rowCount(), AllRows() - 1);
        QCOMPARE(TranslateText(QStringLiteral("Patient")), QStringLiteral("Paciente"));
    }

    void closeLetsTheRunSeeTheEdits()
    {
        TLanguageForm &form = Open();
        // Puts the shared table on the row before it is edited elsewhere. The key is given in
        // upper case and still finds "Patient".
        QVERIFY(TableLanguage()->FindKey({QStringLiteral("PATIENT")}));
        // FindKey searches the current index, so the index is set before the row is looked up.
        form.Table1->SetIndexName(QStringLiteral("KEY"));
        QVERIFY(form.Table1->FindKey({QStringLiteral("PATIENT")}));
        form.Table1->Edit();
        form.Table1->FieldByName(Translate).SetAsString(QStringLiteral("Enfermo"));
        // The edit has not been posted. Closing the window has to store it before the table is
        // closed.
        QTest::mouseClick(form.BitBtnClose, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QVERIFY(!form.Table1->Active());
        // Read without a new search: the shared table must show the new text on the row where it
        // already stands, not just after being positioned again.
        QCOMPARE(TableLanguage()->FieldByName(Translate).AsString().trimmed(),
                 QStringLiteral("Enfermo"));
        QCOMPARE(TranslateText(QStringLiteral("Patient")), QStringLiteral("Enfermo"));
    }

    void selectLanguage_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("language");
        // English is stored as an empty language name but still gets a marker file of its own.
        QTest::newRow("English") << 0 << "ENGLISH.SET" << "";
        QTest::newRow("Spanish") << 1 << "SPANISH.SET" << "SPANISH";
        // The marker's name is shorter than the language name, so one cannot be formed from the
        // other just by adding the ending.
        QTest::newRow("Portuguese") << 2 << "PORTUGSE.SET" << "PORTUGUESE";
    }

    void selectLanguage()
    {
        QFETCH(int, row);
        QFETCH(QString, marker);
        QFETCH(QString, language);
        // init has set Spanish; it is cleared so that the window opens on the first entry and each
        // case counts its steps from there.
        LanguageName.clear();
        TSelectLanguageForm form;
        form.show();
        QCOMPARE(form.ListBoxLanguage->currentRow(), 0);
        QCOMPARE(form.ListBoxLanguage->item(1)->text(), QStringLiteral("Espa\u00f1ol"));
        form.ListBoxLanguage->setFocus();
        // One press of Down for each step from row 0, so the Portuguese case presses it twice.
        for (int n = 0; n < row; ++n)
            QTest::keyClick(form.ListBoxLanguage, Qt::Key_Down);
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(LanguageName, language);
        // Lists every marker in the folder and not just the expected one, so a second file left
        // beside it would fail the comparison.
        const QStringList markers =
            QDir(ProgramFolder).entryList({QStringLiteral("*.SET")}, QDir::Files);
        QCOMPARE(markers, QStringList{marker});
        QFile file(QDir(ProgramFolder).filePath(marker));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("*"));
    }

    void selectLanguageCancelledOrRefused()
    {
        LanguageName.clear();
        {
            TSelectLanguageForm form;
            form.show();
            // The choice is moved to another language before cancelling, which shows that moving
            // alone neither sets the language nor writes a marker.
            QTest::keyClick(form.ListBoxLanguage, Qt::Key_Down);
            QTest::mouseClick(form.BitBtnCancel, Qt::LeftButton);
        }
        QVERIFY(LanguageName.isEmpty());
        QVERIFY(QDir(ProgramFolder).entryList({QStringLiteral("*.SET")}, QDir::Files).isEmpty());

        // A program folder that cannot be written: said, and the language used for the run.
        ProgramFolder = QDir(m_programFolder->path()).filePath(QStringLiteral("missing")) + u'/';
        // The folder "missing" is not created anywhere in the test, so writing the marker in it
        // must fail.
        TMessageRecorder recorder;
        TSelectLanguageForm form;
        form.show();
        form.ListBoxLanguage->setCurrentRow(2);
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text,
                 QStringLiteral("Could not create file: ") + ProgramFolder
                     + QStringLiteral("PORTUGSE.SET"));
        // The choice still takes effect for this run, although no marker could be written to keep
        // it.
        QCOMPARE(LanguageName, QStringLiteral("PORTUGUESE"));
    }
};

// Provides main with a QApplication for the windows and runs the private slots. The moc file has
// to be included here since the test class is defined in this source file.
QTEST_MAIN(TstLanguageForms)
#include "tst_languageforms.moc"
