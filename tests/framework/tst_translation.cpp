/*
 * Checks the translation of texts, messages and whole windows against a language table kept in an
 * encrypted database file. Each test starts in Spanish with a new program folder and three known
 * rows, so a row count of 3 means that nothing was added. Looking up an unknown text also writes
 * it to the table, which is why many tests compare the count as well as the returned text. The
 * language name, the program folder and the open table are global state, set up in init() and
 * taken down in cleanup().
 */
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/messagedlg.h"
#include "framework/messagerecorder.h"
#include "framework/translateform.h"
#include "framework/translation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

const QString English = QStringLiteral("ENGLISH");
const QString Translate = QStringLiteral("TRANSLATE");
const QString Note = QStringLiteral("NOTE");

// Writes through the global language table, which must be open. A null note, the default, leaves
// the NOTE field untouched, while a note of blanks is really stored.
void AddRow(const QString &english, const QString &translation, const QString &note = {})
{
    TTable &table = *TableLanguage();
    table.Append();
    table.FieldByName(English).SetAsString(english);
    table.FieldByName(Translate).SetAsString(translation);
    if (!note.isNull())
        table.FieldByName(Note).SetAsString(note);
    table.Post();
}

int RowCount()
{
    return TableLanguage()->RecordCount();
}

// Gives each row as "english|translation", so one contains() call can check both columns. It moves
// the shared cursor to the end of the table.
QStringList EnglishColumn()
{
    QStringList texts;
    TTable &table = *TableLanguage();
    for (table.First(); !table.Eof(); table.Next())
        texts << table.FieldByName(English).AsString() + u'|'
                + table.FieldByName(Translate).AsString();
    return texts;
}

// A second instance of a notes window, with one control of each kind that is translated.
struct TNotesWindow
{
    TNotesWindow()
    {
        // The _1 stands for a second instance; the memo's key is built from the name without it.
        Window.setObjectName(QStringLiteral("NotesForm_1"));
        Window.setWindowTitle(QStringLiteral("Patient Code"));
        auto *layout = new QVBoxLayout(&Window);
        auto *menuBar = new QMenuBar(&Window);
        Menu = menuBar->addMenu(QStringLiteral("&Patient Code"));
        Action = Menu->addAction(QStringLiteral("Balance..."));
        Label = new QLabel(QStringLiteral("&Patient Code:"), &Window);
        QFont bold = Label->font();
        // Bold is set so that the tests can see whether translating the label takes it away.
        bold.setBold(true);
        Label->setFont(bold);
        Combo = new QComboBox(&Window);
        // The blank item has nothing to translate, and the selected third item shows whether the
        // selection survives the change of texts.
        Combo->addItems({QStringLiteral("Balance"), QStringLiteral(" "),
                         QStringLiteral("Patient Code")});
        Combo->setCurrentIndex(2);
        Check = new QCheckBox(QStringLiteral("Save"), &Window);
        Group = new QGroupBox(QStringLiteral("Balance"), &Window);
        Radio = new QRadioButton(QStringLiteral("Save"), Group);
        Tabs = new QTabWidget(&Window);
        Tabs->addTab(new QWidget, QStringLiteral("Balance"));
        // Placed inside the tab page, so it is reached only if the translation descends into
        // nested widgets.
        Tool = new QToolButton(Tabs->widget(0));
        Tool->setToolTip(QStringLiteral("Patient Code"));
        Button = new QPushButton(QStringLiteral("&Save"), &Window);
        Memo = new QPlainTextEdit(QStringLiteral("A long text in English."), &Window);
        // The blanks around the name have to be trimmed for the key NotesFormMemoIntro to match.
        Memo->setObjectName(QStringLiteral(" MemoIntro "));
        for (QWidget *control : QList<QWidget *>{menuBar, Label, Combo, Check, Group, Tabs,
                                                 Button, Memo})
            layout->addWidget(control);
    }

    QWidget Window;
    QMenu *Menu;
    QAction *Action;
    QLabel *Label;
    QComboBox *Combo;
    QCheckBox *Check;
    QGroupBox *Group;
    QRadioButton *Radio;
    QTabWidget *Tabs;
    QToolButton *Tool;
    QPushButton *Button;
    QPlainTextEdit *Memo;
};

} // namespace

class TstTranslation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void translatesFoundTexts_data();
    void translatesFoundTexts();
    void unknownTextIsAddedOnce();
    void textsThatAreNeverAdded_data();
    void textsThatAreNeverAdded();
    void textsSharingTheirFirstHundredKeyCharactersShareARow();
    void englishTouchesNoTable();
    void closedTableIsAnError();
    void messagesAreTranslated();
    void tableIsKeptEncryptedAcrossRuns();
    void plainDataFileIsEncryptedOnFirstUse();
    void missingKeyTagIsBuiltAgain();
    void portugueseHasItsOwnTable();
    void translatesTheTextsOfAWindow();
    void windowsStayEnglishInEnglish();

private:
    std::unique_ptr<QTemporaryDir> m_programFolder;
};

void TstTranslation::init()
{
    m_programFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_programFolder->isValid());
    // Folder and language must be set before the table is opened, since they decide which file and
    // which table that is.
    ProgramFolder = m_programFolder->path() + QDir::separator();
    LanguageName = QStringLiteral("SPANISH");
    OpenTranslationTable();
    AddRow(QStringLiteral("Patient Code"), QStringLiteral("Código del paciente"));
    // The note differs from the translation and ends in two blanks, to show which column is used
    // and that it comes back untrimmed.
    AddRow(QStringLiteral("Balance"), QStringLiteral("Saldo"),
           QStringLiteral("Saldo de la cuenta del paciente  "));
    AddRow(QStringLiteral("Save"), QStringLiteral("&Guardar"), QStringLiteral("   "));
}

void TstTranslation::cleanup()
{
    // The table is closed before its folder is deleted; an empty language name then stands for
    // English.
    CloseTranslationTable();
    LanguageName.clear();
    m_programFolder.reset();
}

void TstTranslation::translatesFoundTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The ampersand and the colon are taken off for the lookup, and only the colon is put back on
    // the result.
    QTest::newRow("ampersand and colon") << "&Patient Code:" << "Código del paciente:";
    // The key ignores case and outer blanks, and those blanks do not return in the translation.
    QTest::newRow("other case and blanks") << "  patient CODE  " << "Código del paciente";
    QTest::newRow("note wins, kept as stored")
        << "Balance" << "Saldo de la cuenta del paciente  ";
    // A note made only of blanks counts as absent. The ampersand in the result comes from the
    // stored translation, not from the text asked for.
    QTest::newRow("blank note gives the translation") << "&Save" << "&Guardar";
}

void TstTranslation::translatesFoundTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TranslateText(text), expected);
    QCOMPARE(RowCount(), 3);
}

void TstTranslation::unknownTextIsAddedOnce()
{
    // The first miss returns the text exactly as given, blanks and ampersand included, while the
    // new row holds the bare "Next Visit" in both columns.
    QCOMPARE(TranslateText(QStringLiteral(" &Next Visit: ")), QStringLiteral(" &Next Visit: "));
    QCOMPARE(RowCount(), 4);
    QVERIFY(EnglishColumn().contains(QStringLiteral("Next Visit|Next Visit")));

    // From now on the row answers: its translation is the English text without the
    // ampersand, with the colon put back.
    QCOMPARE(TranslateText(QStringLiteral("&Next Visit:")), QStringLiteral("Next Visit:"));
    QCOMPARE(TranslateText(QStringLiteral("NEXT VISIT")), QStringLiteral("Next Visit"));
    QCOMPARE(RowCount(), 4);
}

// These texts come back unchanged and leave the table alone, which keeps dates, amounts, single
// letters and control names out of it.
void TstTranslation::textsThatAreNeverAdded_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("date") << "12/31/2024";
    QTest::newRow("amount") << "$1,234.56";
    QTest::newRow("empty") << "";
    QTest::newRow("one letter") << "  x ";
    QTest::newRow("component name") << "LabelPhoneNumber";
}

void TstTranslation::textsThatAreNeverAdded()
{
    QFETCH(QString, text);
    QCOMPARE(TranslateText(text), text);
    QCOMPARE(RowCount(), 3);
}

void TstTranslation::textsSharingTheirFirstHundredKeyCharactersShareARow()
{
    // 19 characters plus 81 give exactly 100, the part of a text that the key covers. The two
    // texts differ only after it, apart from case, which the key ignores.
    const QString start = QStringLiteral("Please confirm the ") + QString(81, u'z');
    QCOMPARE(start.size(), 100);
    const QString first = start + QStringLiteral(" and the first ending");
    const QString second = start.toLower() + QStringLiteral(" but another ending");

    QCOMPARE(TranslateText(first), first);
    QCOMPARE(RowCount(), 4);
    // The row's translation is the first text as far as its 120 characters go.
    QCOMPARE(TranslateText(second), first.left(120));
    QCOMPARE(RowCount(), 4);
}

void TstTranslation::englishTouchesNoTable()
{
    LanguageName.clear();
    QCOMPARE(TranslateText(QStringLiteral("&New Patient:")), QStringLiteral("&New Patient:"));
    QCOMPARE(TranslateText(QStringLiteral("Patient Code")), QStringLiteral("Patient Code"));
    QString translation = QStringLiteral("untouched");
    // In English the lookup reports success without writing to its output argument.
    QVERIFY(LookupTranslation(QStringLiteral("Patient Code"), translation));
    QCOMPARE(translation, QStringLiteral("untouched"));

    CloseTranslationTable();
    // No exception although the table is closed, so English does not even try to reach it.
    QCOMPARE(TranslateText(QStringLiteral("Anything at all")), QStringLiteral("Anything at all"));

    LanguageName = QStringLiteral("SPANISH");
    // Opened again only to count the rows: the new texts asked for in English were not added.
    OpenTranslationTable();
    QCOMPARE(RowCount(), 3);
}

void TstTranslation::closedTableIsAnError()
{
    CloseTranslationTable();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TranslateText(QStringLiteral("Patient Code")));
    // Texts that need no lookup still come back.
    QCOMPARE(TranslateText(QStringLiteral("12/31/2024")), QStringLiteral("12/31/2024"));
}

void TstTranslation::messagesAreTranslated()
{
    TMessageRecorder recorder;
    TranslatedMessageDlg(QStringLiteral("Patient Code"), mtInformation, mbOK);
    TranslatedMessageDlg(QStringLiteral("Smith, Ann has no insurance."), mtWarning, mbOK);
    QCOMPARE(recorder.Messages().at(0).text, QStringLiteral("Código del paciente"));
    QCOMPARE(recorder.Messages().at(1).text, QStringLiteral("Smith, Ann has no insurance."));
    // The known message adds nothing; the sentence with a name in it was unknown and became the
    // fourth row.
    QCOMPARE(RowCount(), 4);
}

void TstTranslation::tableIsKeptEncryptedAcrossRuns()
{
    CloseTranslationTable();
    QFile file(QDir(TranslationFolder()).filePath(QStringLiteral("quillomar.db")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file begins with this readable header, so its absence shows that even
    // the first page is encrypted.
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    file.close();

    OpenTranslationTable();
    QVERIFY(TranslationDatabase()->IsEncrypted());
    QCOMPARE(TableLanguage()->IndexName(), QStringLiteral("KEY"));
    // The row written in init() is still found after the file was closed and opened again.
    QCOMPARE(TranslateText(QStringLiteral("Patient Code:")),
             QStringLiteral("Código del paciente:"));
}

void TstTranslation::plainDataFileIsEncryptedOnFirstUse()
{
    CloseTranslationTable();
    // Removes the encrypted file made in init(), so that an unencrypted one can take its place.
    QVERIFY(QDir(TranslationFolder()).removeRecursively());
    {
        TConnectionParams params;
        params.DataRoot = TranslationFolder();
        // No key is set in the parameters, so this database is written as plain data. The
        // enclosing block closes it before the translation code opens the same file.
        TDatabase plain(params);
        plain.CreateTable(QStringLiteral("spanish"),
                          QStringLiteral("ENGLISH,Char,100;TRANSLATE,Char,120;NOTE,Memo"),
                          {{QStringLiteral("KEY"), QStringLiteral("UPPER(ENGLISH)")}});
        TTable table(&plain);
        table.SetTableName(QStringLiteral("spanish"));
        table.Open();
        table.Append();
        table.FieldByName(English).SetAsString(QStringLiteral("Address"));
        table.FieldByName(Translate).SetAsString(QStringLiteral("Dirección"));
        table.Post();
    }

    OpenTranslationTable();
    // Opening encrypts the existing file in place, and the row stored while it was plain must
    // still be found.
    QVERIFY(TranslationDatabase()->IsEncrypted());
    QCOMPARE(TranslateText(QStringLiteral("&Address:")), QStringLiteral("Dirección:"));
}

void TstTranslation::missingKeyTagIsBuiltAgain()
{
    CloseTranslationTable();
    {
        TConnectionParams params;
        params.DataRoot = TranslationFolder();
        // The file is already encrypted at this point, so changing it directly needs the key.
        params.Key = TranslationTablePassword();
        TDatabase database(params);
        database.DeleteIndex(QStringLiteral("spanish"), QStringLiteral("KEY"));
        QVERIFY(database.IndexDefs(QStringLiteral("spanish")).isEmpty());
    }

    OpenTranslationTable();
    QCOMPARE(TableLanguage()->IndexName(), QStringLiteral("KEY"));
    // After the index has been rebuilt, the table must be open in shared mode.
    QVERIFY(!TableLanguage()->Exclusive());
    QCOMPARE(TranslateText(QStringLiteral("patient code")),
             QStringLiteral("Código del paciente"));
    QCOMPARE(RowCount(), 3);
}

void TstTranslation::portugueseHasItsOwnTable()
{
    LanguageName = QStringLiteral("PORTUGUESE");
    // Called while the Spanish table is still open, so opening also has to switch from one
    // language to the other.
    OpenTranslationTable();
    QCOMPARE(TableLanguage()->SqlName(), QStringLiteral("portugse"));
    // The Spanish rows do not apply here. The text is unknown to this table, comes back as it is
    // and becomes its first row.
    QCOMPARE(TranslateText(QStringLiteral("Patient Code")), QStringLiteral("Patient Code"));
    QCOMPARE(RowCount(), 1);
    // Both languages live side by side in one database, and switching must not drop the other
    // table.
    QVERIFY(TranslationDatabase()->TableExists(QStringLiteral("spanish")));
}

void TstTranslation::translatesTheTextsOfAWindow()
{
    AddRow(QStringLiteral("NotesFormMemoIntro"), QStringLiteral("Un texto largo."));
    TNotesWindow notes;
    int choices = 0;
    // Counts selection changes: replacing the item texts must not look to the window's handlers as
    // if the user had chosen another item.
    connect(notes.Combo, &QComboBox::currentIndexChanged, this, [&choices] { ++choices; });

    TranslateForm(&notes.Window);

    const QString code = QStringLiteral("Código del paciente");
    QCOMPARE(notes.Window.windowTitle(), code);
    QCOMPARE(notes.Menu->title(), code);
    QCOMPARE(notes.Action->text(), QStringLiteral("Balance...")); // added as a text of its own
    QCOMPARE(notes.Label->text(), code + u':');
    // Translating a label also removes its bold font.
    QVERIFY(!notes.Label->font().bold());
    QCOMPARE(notes.Combo->itemText(0), QStringLiteral("Saldo de la cuenta del paciente  "));
    QCOMPARE(notes.Combo->itemText(1), QStringLiteral(" "));
    QCOMPARE(notes.Combo->currentText(), code);
    QCOMPARE(choices, 0);
    QCOMPARE(notes.Check->text(), QStringLiteral("&Guardar"));
    QCOMPARE(notes.Group->title(), QStringLiteral("Saldo de la cuenta del paciente  "));
    QCOMPARE(notes.Radio->text(), QStringLiteral("&Guardar"));
    QCOMPARE(notes.Tabs->tabText(0), QStringLiteral("Saldo de la cuenta del paciente  "));
    QCOMPARE(notes.Tool->toolTip(), code);
    QCOMPARE(notes.Button->text(), QStringLiteral("&Guardar"));
    // The memo's text is kept under the window's name without its instance suffix.
    QCOMPARE(notes.Memo->toPlainText(), QStringLiteral("Un texto largo."));
    // Three rows from init(), the memo row added above and "Balance...", whose dots keep it from
    // matching "Balance". The memo's own text is not added.
    QCOMPARE(RowCount(), 5);
}

void TstTranslation::windowsStayEnglishInEnglish()
{
    LanguageName.clear();
    TNotesWindow notes;
    TranslateForm(&notes.Window);
    QCOMPARE(notes.Window.windowTitle(), QStringLiteral("Patient Code"));
    QCOMPARE(notes.Label->text(), QStringLiteral("&Patient Code:"));
    // In English the form is left alone altogether, the bold font included.
    QVERIFY(notes.Label->font().bold());
    QCOMPARE(notes.Memo->toPlainText(), QStringLiteral("A long text in English."));
    QCOMPARE(RowCount(), 3);
}

QTEST_MAIN(TstTranslation)
#include "tst_translation.moc"
