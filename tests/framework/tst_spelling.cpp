/*
 * Tests spell checking at three levels: finding a misspelling in a string, running TSpellingCheck
 * over a QTextDocument with scripted prompts, and checking real edits through TSpellingForm and
 * its dialog. The dictionary folders, the user word file and SpellingForm are globals:
 * initTestCase points them at a temporary folder with a six-word dictionary, and cleanupTestCase
 * puts them back. Before each test, init deletes the user word file and reloads, so that a word
 * added in one test is unknown in the next.
 */
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "framework/spellchecker.h"
#include "framework/spellingcheck.h"
#include "framework/spellingform.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

// The spell checker over a small dictionary of the test's own, and the checking of a memo in
// place through the checking dialog.
// Answers each word from a list, and keeps what the check marked, asked and said.
class TRecordingPrompts final : public TSpellingPrompts
{
public:
    // Taken from the front, one for each word asked about; once the list is empty, AskWord gives a
    // default answer.
    QList<TSpellingAnswer> answers;
    QStringList marked;
    QStringList asked;
    QStringList said;

    // Marking is separate from asking, so this list also holds words that are settled without a
    // question.
    void MarkWord(const QTextCursor &word) override { marked << word.selectedText(); }
    TSpellingAnswer AskWord(const QString &word, const QStringList &) override
    {
        asked << word;
        return answers.isEmpty() ? TSpellingAnswer{} : answers.takeFirst();
    }
    void Say(const QString &message) override { said << message; }
};

class TstSpelling : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_folders;

    void WriteFile(const QString &name, const QByteArray &content)
    {
        // The file is closed, and its content flushed, when this object goes out of scope, before
        // a checker reads it.
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Answers the next checking dialog with a button, after looking at what it shows.
    static TDialogRecorder::TAnswer Press(const char *button, QString *word = nullptr,
                                          QStringList *suggestions = nullptr)
    {
        // The copy captures the pointers, not the strings. The function runs later, while the
        // dialog is up, so the caller's variables must still exist then.
        return [=](QDialog &dialog) {
            // An unchecked cast: Press fits only where the next dialog is a TSpellCheckDialog.
            auto &check = static_cast<TSpellCheckDialog &>(dialog);
            if (word)
                *word = check.LabelWord->text();
            if (suggestions)
                for (int i = 0; i < check.ListSuggestions->count(); ++i)
                    *suggestions << check.ListSuggestions->item(i)->text();
            // The labels and suggestions are read before the click, and the result after it, since
            // the click is what sets it.
            check.findChild<QPushButton *>(QLatin1String(button))->click();
            return check.result();
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        WriteFile("en_US.aff", "SET UTF-8\nTRY etaoinshrdlucmfwypvbgkqjxz\n");
        // The first line is the word count and goes up with each word added. Words outside these
        // six count as misspelled, which the texts below rely on.
        WriteFile("en_US.dic", "6\nthe\ncat\nsat\non\nmat\ndoctor\n");
        m_folders = SpellingDictionaryFolders();
        SpellingDictionaryFolders() = {m_dir.path()};
        // Keeps added words out of the user's real list. The "user" folder is not created here, so
        // saving the first added word has to create it.
        SpellingUserWordsOverride = m_dir.filePath("user/words.dic");
        SpellingForm = new TSpellingForm;
    }

    void cleanupTestCase()
    {
        delete SpellingForm;
        SpellingForm = nullptr;
        SpellingDictionaryFolders() = m_folders;
        SpellingUserWordsOverride.clear();
    }

    void init()
    {
        // Deleting comes first, because the reload reads this file; the other way round, added
        // words would stay known. A missing file is no problem, as the result is ignored.
        QFile::remove(SpellingUserWordsOverride);
        SpellingForm->ReloadDictionary();
    }

    // An empty "first" means that no misspelling is expected.
    void wordsAreFoundInText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("none") << "The cat sat on the mat." << QString();
        QTest::newRow("first word") << "teh cat" << "teh";
        // The brackets must not be part of the range reported.
        QTest::newRow("after punctuation") << "cat, (dgo) sat" << "dgo";
        // "12b" and "x2" are passed over whole; their letters are not checked as words.
        QTest::newRow("digits are not words") << "cat 12b sat x2" << QString();
        // "cat" is known, but the small dictionary has no rule for the ending, so the whole of
        // "cat's" is reported and not just a part.
        QTest::newRow("inner apostrophe kept") << "the cat's mat" << "cat's";
        // Splitting at ASCII letters would report "caf" here.
        QTest::newRow("accented letters") << "the café" << "café";
    }
    void wordsAreFoundInText()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        TSpellChecker checker;
        QVERIFY(checker.Load(FindSpellingDictionary(QString()), QString()));
        int start = -1;
        int length = 0;
        const bool found = checker.NextMisspelling(text, 0, start, length);
        QCOMPARE(found, !first.isEmpty());
        // Start and length are looked at only after a find.
        if (found)
            QCOMPARE(text.mid(start, length), first);
    }

    // The check without a window: every word is marked before it is settled, a "Change All"
    // word and an "Ignore All" word are not asked about again, nor is a replacement that is
    // no word; cancelling keeps what was changed and says nothing.
    void theCheckSettlesEachWordThroughItsPrompts()
    {
        TSpellChecker checker;
        QVERIFY(checker.Load(FindSpellingDictionary(QString()), QString()));
        QTextDocument document("teh cat dgo teh zz mat zz xq sat");
        TRecordingPrompts prompts;
        // The first "teh" takes ChangeAll, "dgo" becomes "dgoo", "zz" is ignored throughout, and
        // "xq" cancels. The second "teh" and the second "zz" use up no answer.
        prompts.answers = {{TSpellingAnswer::ChangeAll, "the"},
                           {TSpellingAnswer::Change, "dgoo"},
                           {TSpellingAnswer::IgnoreAll, {}},
                           {TSpellingAnswer::Cancel, {}}};
        QVERIFY(!TSpellingCheck(checker, prompts).Run(document));
        QCOMPARE(document.toPlainText(), u"the cat dgoo the zz mat zz xq sat");
        // The second "teh" is marked because it is still changed, though nobody is asked; the
        // second "zz" is skipped without a mark.
        QCOMPARE(prompts.marked, (QStringList{"teh", "dgo", "teh", "zz", "xq"}));
        QCOMPARE(prompts.asked, (QStringList{"teh", "dgo", "zz", "xq"}));
        QVERIFY(prompts.said.isEmpty());

        document.setPlainText("zz xq");
        prompts.asked.clear();
        prompts.answers = {{TSpellingAnswer::Ignore, {}}};
        // A new check over the same checker still skips "zz", so Ignore All is remembered by the
        // checker and not by the single run. One answer, for "xq", is therefore enough.
        QVERIFY(TSpellingCheck(checker, prompts).Run(document));
        QCOMPARE(prompts.asked, QStringList{"xq"});
        QCOMPARE(document.toPlainText(), u"zz xq");
        QCOMPARE(prompts.said, QStringList{"The spelling check is complete."});
    }

    // A flagged word is replaced in the memo by the suggestion chosen; the end is announced.
    void aMemoIsCorrectedInPlace()
    {
        QPlainTextEdit memo;
        memo.setPlainText("teh cat sat on teh mat");
        TDialogRecorder dialogs;
        QString word;
        QStringList suggestions;
        // Answers are used in order, one for each dialog. No suggestion is picked by hand, so
        // Change takes the word the dialog already offers.
        dialogs.Answer(Press("ButtonChange", &word, &suggestions));
        dialogs.Answer(Press("ButtonIgnore"));
        TMessageRecorder messages;
        SpellingForm->CheckControl(&memo);
        QCOMPARE(word, u"teh");
        QVERIFY(suggestions.contains("the"));
        // Change affects only the first "teh"; the second gets its own dialog and is ignored
        // there.
        QCOMPARE(memo.toPlainText(), u"the cat sat on teh mat");
        QCOMPARE(dialogs.Count(), 2);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, u"The spelling check is complete.");

        // "Change All" settles every later "teh" without asking; a rich edit works the same.
        QTextEdit rich;
        rich.setPlainText("teh cat, teh mat");
        dialogs.Answer(Press("ButtonChangeAll"));
        SpellingForm->CheckControl(&rich);
        QCOMPARE(rich.toPlainText(), u"the cat, the mat");
        // The recorder keeps counting from 2: two misspellings in the rich edit cost a single
        // dialog.
        QCOMPARE(dialogs.Count(), 3);
    }

    void cancellingStopsWithoutTheEndMessage()
    {
        QPlainTextEdit memo;
        memo.setPlainText("teh cat dgo");
        TDialogRecorder dialogs;
        dialogs.Answer(Press("ButtonCancel"));
        TMessageRecorder messages;
        SpellingForm->CheckControl(&memo);
        QCOMPARE(memo.toPlainText(), u"teh cat dgo");
        // Only "teh" was asked about; "dgo" is not reached after the cancel.
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(messages.Count(), 0);
    }

    // "Add" keeps the word in the user's own list, which the next run reads.
    void addedWordsLastBeyondTheRun()
    {
        QPlainTextEdit memo;
        memo.setPlainText("Quillomar cat");
        TDialogRecorder dialogs;
        dialogs.Answer(Press("ButtonAdd"));
        TMessageRecorder messages;
        SpellingForm->CheckControl(&memo);
        QCOMPARE(dialogs.Count(), 1);
        // Drops what the form holds in memory, so the second run knows the word only if it was
        // written to the file. The dialog count then stays at 1, while each run announces its end,
        // which makes two messages.
        SpellingForm->ReloadDictionary();
        SpellingForm->CheckControl(&memo);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(memo.toPlainText(), u"Quillomar cat");
    }

    void withoutADictionaryTheTextStays()
    {
        SpellingDictionaryFolders() = {m_dir.filePath("nowhere")};
        // init has already loaded the dictionary, so the changed folder takes effect only with a
        // reload.
        SpellingForm->ReloadDictionary();
        QPlainTextEdit memo;
        memo.setPlainText("teh cat");
        TDialogRecorder dialogs;
        TMessageRecorder messages;
        SpellingForm->CheckControl(&memo);
        // Restored before the checks, so that a failure here does not leave the later tests
        // without a dictionary; init reloads it for them.
        SpellingDictionaryFolders() = {m_dir.path()};
        QCOMPARE(memo.toPlainText(), u"teh cat");
        QCOMPARE(dialogs.Count(), 0);
        QCOMPARE(messages.Count(), 1);
        QVERIFY(messages.Last().text.startsWith("Spell checking is not available"));
    }
};

QTEST_MAIN(TstSpelling)
#include "tst_spelling.moc"
