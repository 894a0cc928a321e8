/*
 * Checks the text, date, program-start and printing routines, mostly as data-driven tests whose
 * _data() function supplies rows of input and expected result. The pure text routines are called
 * directly, while the others need real surroundings: an engine table, a private set of desktop
 * configuration folders, a temporary working folder or a PDF printer. Tests that change the
 * environment or the current folder put it back before they compare, because a failing check
 * returns from the test function at once. Program-wide values are reset after each test.
 */
#include "../data/engine/enginefixture.h"

#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/messagerecorder.h"
#include "framework/systemroutines.h"
#include "framework/textroutines.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TstTextRoutines : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void filterChars_data();
    void filterChars();
    void textToFloat_data();
    void textToFloat();
    void splitText_data();
    void splitText();
    void getNextPartMovesPastTheDelimiter();
    void trimSpaces_data();
    void trimSpaces();
    void nameWithCode_data();
    void nameWithCode();
    void properCase_data();
    void properCase();
    void properCaseEdit();
    void customFieldValueText_data();
    void customFieldValueText();
    void textToDate_data();
    void textToDate();
    void characterRoutines_data();
    void characterRoutines();
    void dotParts_data();
    void dotParts();

    void tempFolderEndsInASeparator();
    void associatedProgramIsTheInstalledDefault_data();
    void associatedProgramIsTheInstalledDefault();
    void programArgumentsReachNoShell();
    void printStringsBreaksPages();
    void printStringsReportsAnOutputError();
    void printStringsOfNothingPrintsNothing();
};

// Runs after each data row too, so the ShortDateFormat set by textToDate() does not leak into the
// next row or test.
void TstTextRoutines::cleanup()
{
    ResetProgramValues();
}

// The mode is either a small number, 1 to 5, that picks a rule for what is kept, or the code of
// one character to remove, such as int(':').
void TstTextRoutines::filterChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty text") << "" << 1 << "";
    QTest::newRow("digits of a phone number") << "(555) 123-4567 x" << 1 << "5551234567";
    QTest::newRow("colon mode removes every colon") << "Name: Last:" << int(':') << "Name Last";
    QTest::newRow("ampersand mode") << "&Save && E&xit" << int('&') << "Save  Exit";
    // The letters before the quote go, the opening quote and the text behind it stay unfiltered,
    // the closing quote is dropped because it is no digit, and filtering resumes with the 3.
    QTest::newRow("quoted part kept with its opening quote")
        << "ab\"1-2 x\"3" << 1 << "\"1-2 x3";
    // Here the closing quote survives, since colon mode removes only colons; the colon between the
    // quotes stays because it is quoted.
    QTest::newRow("closing quote filtered like any character")
        << "a:\"b:c\":d" << int(':') << "a\"b:c\"d";
    // When the quote is itself the character to remove, it must not start a protected part.
    QTest::newRow("quote mode removes quotes without quoting")
        << "say \"hi: there\"" << int('"') << "say hi: there";
    QTest::newRow("digits and capitals drop lower case") << "Ab12cD-e" << 2 << "A12D";
    // The opening bracket turns into the minus sign, while the currency sign, the comma and the
    // closing bracket are dropped.
    QTest::newRow("number keeps sign and dot, bracket is minus")
        << "$(1,234.50)" << 3 << "-1234.50";
    QTest::newRow("letters in their own case, ASCII only") << "Jo3\u00e9-n Q" << 4 << "JonQ";
    QTest::newRow("line break before text joins the lines") << "ab\r\ncd" << 5 << "abcd";
    // The first break is followed by another carriage return, a control character, and stays; the
    // second is followed by b and goes.
    QTest::newRow("blank line keeps one break") << "a\r\n\r\nb" << 5 << "a\r\nb";
    QTest::newRow("break before a control character stays") << "a\r\n\tb" << 5 << "a\r\n\tb";
    // Nothing follows this break, so there is no text to join it to.
    QTest::newRow("break at the very end stays") << "ab\r\n" << 5 << "ab\r\n";
    QTest::newRow("break before the last character joins") << "a\r\nb" << 5 << "ab";
    QTest::newRow("quoted break stays") << "\"a\r\nb\"" << 5 << "\"a\r\nb\"";
}

void TstTextRoutines::filterChars()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    QCOMPARE(FilterChars(text, mode), expected);
}

void TstTextRoutines::textToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("parentheses and thousands") << "(1,234.50)" << -1234.5;
    QTest::newRow("currency sign") << "$1,234" << 1234.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no digits") << "abc" << 0.0;
    // A minus sign counts only in front. Malformed text gives 0 as a whole, not the value of its
    // leading digits, so this is not 12.
    QTest::newRow("minus inside") << "12-3" << 0.0;
    QTest::newRow("two dots") << "1.2.3" << 0.0;
    QTest::newRow("bare fraction") << "-.5" << -0.5;
    QTest::newRow("trailing dot") << "5." << 5.0;
    QTest::newRow("percent sign") << "3.25 %" << 3.25;
}

void TstTextRoutines::textToFloat()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a tiny relative difference, but an expected 0.0 has to be met
    // exactly.
    QCOMPARE(TextToFloat(text), expected);
}

void TstTextRoutines::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("expected");

    // A delimiter ends a part instead of standing between two. That is why "A^^B^^" has two parts
    // and ",," has two empty ones, not three.
    QTest::newRow("two delimiters in a row give an empty part")
        << "A~~~~B" << "~~" << QStringList{"A", "", "B"};
    QTest::newRow("final delimiter gives no empty part")
        << "A^^B^^" << "^^" << QStringList{"A", "B"};
    QTest::newRow("leading delimiter gives an empty first part")
        << ",A" << "," << QStringList{"", "A"};
    QTest::newRow("only delimiters") << ",," << "," << QStringList{"", ""};
    QTest::newRow("no delimiter") << "ABC" << "," << QStringList{"ABC"};
    // Empty text adds no part at all, whereas an empty delimiter below returns the whole text as
    // one part.
    QTest::newRow("empty text") << "" << "," << QStringList{};
    QTest::newRow("empty delimiter") << "A,B" << "" << QStringList{"A,B"};
}

void TstTextRoutines::splitText()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, expected);

    // SplitText appends to the caller's list, so an entry that is already there must survive in
    // front.
    QStringList list{QStringLiteral("kept")};
    SplitText(text, delimiter, list);
    QCOMPARE(list, QStringList{QStringLiteral("kept")} + expected);
}

void TstTextRoutines::getNextPartMovesPastTheDelimiter()
{
    // Positions count from 1. "AB" fills 1 and 2 and the delimiter 3 and 4, so the next part
    // starts at 5; after the last part the position is 7, one past the six characters.
    int position = 1;
    QString part;
    GetNextPart(QStringLiteral("AB::CD"), QStringLiteral("::"), position, part);
    QCOMPARE(part, QStringLiteral("AB"));
    QCOMPARE(position, 5);
    GetNextPart(QStringLiteral("AB::CD"), QStringLiteral("::"), position, part);
    QCOMPARE(part, QStringLiteral("CD"));
    QCOMPARE(position, 7);
}

void TstTextRoutines::trimSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks both sides") << "  a b  " << "a b";
    // Only the final blank goes: trimming stops at the first character that is not a space, and a
    // tab is such a character.
    QTest::newRow("tabs are not blanks") << "\t a \t " << "\t a \t";
    // The explicit length of 8 is needed, since fromUtf16 would otherwise stop at the NUL itself.
    // The text is cut there first and the blank left in front of the NUL is trimmed afterwards.
    QTest::newRow("cut at NUL") << QString::fromUtf16(u"ab \0cd  ", 8) << "ab";
    QTest::newRow("only blanks") << "   " << "";
}

void TstTextRoutines::trimSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimSpaces(text), expected);
}

void TstTextRoutines::nameWithCode_data()
{
    QTest::addColumn<QStringList>("parts"); // last, first, middle, code
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole name") << QStringList{"Gray", "Ann", "M", "GRAYAN"}
                                << "Gray, Ann M (GRAYAN)";
    QTest::newRow("no middle name") << QStringList{"Gray", "Ann", "", "GRAYAN"}
                                    << "Gray, Ann (GRAYAN)";
    // Each part is trimmed before joining, so a middle name of blanks counts as none and leaves no
    // double space.
    QTest::newRow("padded fields") << QStringList{"Gray  ", " Ann ", "   ", "GRAYAN  "}
                                   << "Gray, Ann (GRAYAN)";
    // The comma belongs to the first name and disappears along with it.
    QTest::newRow("last name alone") << QStringList{"Other", "", "", "P3"} << "Other (P3)";
}

void TstTextRoutines::nameWithCode()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, expected);
    QCOMPARE(NameWithCode(parts[0], parts[1], parts[2], parts[3]), expected);
}

void TstTextRoutines::properCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two lower-case words") << "john smith" << "John Smith";
    // Outer blanks are trimmed, but the two blanks between the words stay.
    QTest::newRow("trimmed first") << "  mary  ann " << "Mary  Ann";
    // One capital anywhere is taken as deliberate typing and switches the change off for the whole
    // text, so "john" keeps its small j.
    QTest::newRow("any capital stays as typed") << "john Smith" << "john Smith";
    QTest::newRow("mixed case name") << "McDonald" << "McDonald";
    // A capital is set only at the start and after a blank; letters after an apostrophe or a
    // hyphen stay small.
    QTest::newRow("only blanks follow a word") << "o'neil-smith jr" << "O'neil-smith Jr";
    QTest::newRow("empty") << "   " << "";
}

void TstTextRoutines::properCase()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Changes its argument in place, so the same variable is compared afterwards.
    ProperCase(text);
    QCOMPARE(text, expected);
}

void TstTextRoutines::properCaseEdit()
{
    QLineEdit plain;
    plain.setText(QStringLiteral("  ann lee "));
    ProperCaseEdit(&plain);
    QCOMPARE(plain.text(), QStringLiteral("Ann Lee"));

    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    auto db = engine.Connect();
    db->CreateTable(QStringLiteral("names.adt"), QStringLiteral("LASTNAME,Char,20"));
    TTable table(db.get());
    table.SetTableName(QStringLiteral("names.adt"));
    table.Open();
    table.Append();
    table.FieldByName(QStringLiteral("LASTNAME")).SetAsString(QStringLiteral("Typed"));
    table.Post();
    // Confirms the starting state, so the Edit state found below can only come from
    // ProperCaseEdit.
    QCOMPARE(table.State(), TDataSetState::Browse);

    QLineEdit edit;
    edit.setText(QStringLiteral("van der berg"));
    // This overload also writes the corrected text to the field. It puts the table into edit by
    // itself and leaves posting to the caller.
    ProperCaseEdit(&edit, table, QStringLiteral("LASTNAME"));
    QCOMPARE(table.State(), TDataSetState::Edit);
    QCOMPARE(table.FieldByName(QStringLiteral("LASTNAME")).AsString(),
             QStringLiteral("Van Der Berg"));

    // A name with a capital is left to the user, and the row is not put into edit.
    table.Cancel();
    // The capital V keeps the text as typed, so the field must still hold "Typed", the value that
    // Cancel restored.
    edit.setText(QStringLiteral("de Vries"));
    ProperCaseEdit(&edit, table, QStringLiteral("LASTNAME"));
    QCOMPARE(table.State(), TDataSetState::Browse);
    QCOMPARE(table.FieldByName(QStringLiteral("LASTNAME")).AsString(), QStringLiteral("Typed"));
}

// The one rule the custom fields of patients, contacts and employees keep their values by.
void TstTextRoutines::customFieldValueText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    QTest::newRow("two decimals") << "N" << 2 << "12.5" << "12.50";
    // The double nearest to 2.675 lies slightly below it, so rounding the raw binary value would
    // give 2.67. The expected 2.68 needs decimal rounding.
    QTest::newRow("half a cent rounds as amounts do") << "N" << 2 << "2.675" << "2.68";
    // A tie goes to the even digit: 2.665 becomes 2.66, while 2.675 above goes up to 2.68.
    QTest::newRow("half to even") << "N" << 2 << "2.665" << "2.66";
    QTest::newRow("negative half") << "N" << 2 << "-2.675" << "-2.68";
    QTest::newRow("blanks removed") << "Number" << 2 << "1 234.5" << "1234.50";
    QTest::newRow("parentheses and thousands") << "N" << 2 << "(1,234.50)" << "-1234.50";
    // Unreadable input for a number field is stored as zero with the requested decimals, not as
    // the typed text.
    QTest::newRow("not a number with decimals") << "N" << 2 << "abc" << "0.00";
    QTest::newRow("whole number") << "N" << 0 << " 42 " << "42";
    QTest::newRow("whole number with inner blanks") << "n" << 0 << " 1 2 " << "12";
    // Above 2147483647, so the value must not pass through a 32-bit integer.
    QTest::newRow("whole number beyond 32 bits") << "N" << 0 << "3000000000" << "3000000000";
    // With no decimals a fraction is neither cut to 12 nor rounded to 13; it counts as invalid and
    // gives 0.
    QTest::newRow("fraction into a whole number") << "NUMBER" << 0 << "12.7" << "0";
    QTest::newRow("type read trimmed") << " n" << 1 << "0.25" << "0.2";
    // A type that is not numeric leaves the text alone, outer blanks included, and the number of
    // decimals is ignored.
    QTest::newRow("text as typed") << "TEXT" << 2 << " a b " << " a b ";
    QTest::newRow("blank type as typed") << " " << 0 << "12.5 " << "12.5 ";
}

void TstTextRoutines::customFieldValueText()
{
    QFETCH(QString, type);
    QFETCH(int, decimals);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(CustomFieldValueText(type, decimals, typed), stored);
}

void TstTextRoutines::textToDate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    // Must be the same date as the default passed in textToDate(), or the fallback rows fail.
    const QDate fallback(1999, 12, 31);
    QTest::newRow("month first") << "MM/dd/yyyy" << "01/15/2008" << QDate(2008, 1, 15);
    QTest::newRow("one-digit parts") << "MM/dd/yyyy" << " 1/5/2008 " << QDate(2008, 1, 5);
    QTest::newRow("day first") << "dd.MM.yyyy" << "15.01.2008" << QDate(2008, 1, 15);
    QTest::newRow("not a date") << "MM/dd/yyyy" << "13/45/2008" << fallback;
    // Text is read only in the order of ShortDateFormat; another common order yields the fallback
    // instead of a guess.
    QTest::newRow("other order is not a date") << "MM/dd/yyyy" << "2008-01-15" << fallback;
    QTest::newRow("blank") << "MM/dd/yyyy" << "   " << fallback;
}

void TstTextRoutines::textToDate()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    ShortDateFormat = format;
    QCOMPARE(TextToDate(text, QDate(1999, 12, 31)), expected);
}

void TstTextRoutines::characterRoutines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("lettersAndDigits");
    QTest::addColumn<QString>("nonLettersBlank");
    QTest::addColumn<QString>("nonAlphaNumBlank");

    // The blanking routines keep the length: in seven characters the 1, the hyphen, the accented
    // letter and the blank become four spaces before z. The accented letter counts as no letter,
    // since only ASCII does.
    QTest::newRow("mixed") << "Ab1-\u00e9 z" << "Abz" << "Ab1z" << "Ab    z" << "Ab1   z";
    QTest::newRow("empty") << "" << "" << "" << "" << "";
}

void TstTextRoutines::characterRoutines()
{
    QFETCH(QString, text);
    // QTEST compares the result with the data column named in its second argument.
    QTEST(LettersOnly(text), "letters");
    QTEST(LettersAndDigitsOnly(text), "lettersAndDigits");
    QTEST(NonLettersToSpaces(text), "nonLettersBlank");
    QTEST(NonAlphaNumToSpaces(text), "nonAlphaNumBlank");
}

void TstTextRoutines::dotParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("one dot") << "report.txt" << "report" << "txt";
    QTest::newRow("first dot counts") << "a.b.c" << "a" << "b.c";
    // Without a dot the whole text counts as the part before it, and the part after it is empty.
    QTest::newRow("no dot") << "nodot" << "nodot" << "";
    QTest::newRow("leading dot") << ".hidden" << "" << "hidden";
}

void TstTextRoutines::dotParts()
{
    QFETCH(QString, text);
    QTEST(TextBeforeDot(text), "before");
    QTEST(TextAfterDot(text), "after");
}

void TstTextRoutines::tempFolderEndsInASeparator()
{
    const QString folder = GetTempFolder();
    // The separator lets a file name be appended directly to the result.
    QVERIFY(folder.endsWith(u'/'));
    QVERIFY(QDir(folder).exists());
    QVERIFY(GetWindowsFolder().isEmpty());
}

void TstTextRoutines::associatedProgramIsTheInstalledDefault_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    // The first default listed for text/plain has no desktop entry, so the search must go on to
    // the second.
    QTest::newRow("first installed default") << "notes.txt" << "viewer.desktop";
    // C source has a MIME type of its own, with no default in the list, and falls back to its
    // parent type text/plain.
    QTest::newRow("type inheriting a default") << "main.c" << "viewer.desktop";
    QTest::newRow("default not installed") << "letter.pdf" << "";
    QTest::newRow("unknown type") << "data.qxz9" << "";
}

// Builds a private configuration with one installed program and points the XDG variables at it, so
// the result does not depend on the programs or defaults of the machine running the test.
void TstTextRoutines::associatedProgramIsTheInstalledDefault()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString config = root.filePath(QStringLiteral("config"));
    const QString data = root.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(config) && QDir().mkpath(data + QStringLiteral("/applications")));
    QFile list(config + QStringLiteral("/mimeapps.list"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // An added association only says that a program can open the type; other.desktop must not be
    // picked as the default.
    list.write("[Added Associations]\n"
               "text/plain=other.desktop;\n"
               "[Default Applications]\n"
               "text/plain=missing.desktop;viewer.desktop;\n"
               "application/pdf=missing.desktop;\n");
    list.close();
    QFile entry(data + QStringLiteral("/applications/viewer.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n");
    entry.close();

    // The system's MIME types stay known; its applications and their defaults do not.
    const QString system = root.filePath(QStringLiteral("system"));
    QVERIFY(QDir().mkpath(system));
    // Has to be located before the variables change, because the search uses the same XDG data
    // folders that are redirected below.
    const QString mime = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("mime"),
                                                QStandardPaths::LocateDirectory);
    if (!mime.isEmpty())
        QVERIFY(QFile::link(mime, system + QStringLiteral("/mime")));

    const QByteArray names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. Keeping the two apart lets the restore loop unset exactly those that were unset.
    QHash<QByteArray, QByteArray> saved;
    for (const QByteArray &name : names)
        saved.insert(name, qgetenv(name.constData()));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    // This folder is not created, so no system-wide defaults can be found through it.
    qputenv("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("none")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("XDG_DATA_DIRS", system.toLocal8Bit());
    // A desktop name would bring desktop-specific defaults lists into the search as well.
    qunsetenv("XDG_CURRENT_DESKTOP");

    // The result is only stored here and compared after the variables are restored; a failing
    // QCOMPARE at this point would return with the environment still redirected.
    const QString program = GetAssociatedProgram(fileName);

    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        if (it.value().isNull())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
    QCOMPARE(program, expected);
}

void TstTextRoutines::programArgumentsReachNoShell()
{
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    if (touch.isEmpty())
        QSKIP("no touch program on this system");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    // The argument is a relative name, so the file it creates lands in the temporary folder.
    QVERIFY(QDir::setCurrent(dir.path()));
    // Read by a shell, this one argument would create the files b and c as well.
    const QString odd = QStringLiteral("a; touch b $(touch c)");

    const bool started = StartProgram(touch, {odd});
    // The program may still be running when StartProgram returns, so the file is polled for, for
    // up to five seconds.
    const bool created = QTest::qWaitFor([&] { return QFile::exists(odd); }, 5000);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Restored before the checks, so that a failing check cannot leave the process in a folder
    // about to be deleted.
    QDir::setCurrent(previous);

    QVERIFY(started);
    QVERIFY(created);
    // One file bearing the complete argument as its name shows that nothing split or expanded it;
    // b and c must not exist.
    QCOMPARE(files, QStringList{odd});
    QVERIFY(!StartProgram(QString(), {odd}));
}

void TstTextRoutines::printStringsBreaksPages()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("lines.pdf"));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    QStringList lines;
    // Enough lines to overflow one page at the printer's default settings.
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("Line %1\tof the notes").arg(i);

    TMessageRecorder recorder;
    PrintStrings(lines, &printer);
    QCOMPARE(recorder.Count(), 0);

    QFile pdf(file);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Latin-1 maps each byte to one character, so the binary parts of the PDF cannot disturb the
    // search.
    const QString content = QString::fromLatin1(pdf.readAll());
    // The word boundary keeps "/Type /Pages", the page tree node, out of the count; only single
    // page objects match.
    const qsizetype pages = content.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b")));
    QVERIFY2(pages > 1, qPrintable(QStringLiteral("%1 page(s)").arg(pages)));
}

void TstTextRoutines::printStringsReportsAnOutputError()
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the painter cannot start on this printer.
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/for/sure/lines.pdf"));

    TMessageRecorder recorder;
    // Announces the expected Qt warning; the test also fails if that warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    PrintStrings({QStringLiteral("one line")}, &printer);
    QCOMPARE(recorder.Count(), 1);
    QCOMPARE(recorder.Last().text, QStringLiteral("Error Printing text."));
    QCOMPARE(recorder.Last().type, mtError);
    QCOMPARE(recorder.Last().buttons, TMsgDlgButtons(mbOK));
}

void TstTextRoutines::printStringsOfNothingPrintsNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("empty.pdf"));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);

    TMessageRecorder recorder;
    PrintStrings({}, &printer);
    QCOMPARE(recorder.Count(), 0);
    // Starting a print job would already create the file, so an empty list has to return before
    // that.
    QVERIFY(!QFile::exists(file));
}

QTEST_MAIN(TstTextRoutines)
#include "tst_textroutines.moc"
