/*
 * Checks how start-up turns command line words, the system's date format and marker files in a
 * folder into program values. The command line tests reset the globals, parse a list of words and
 * compare the outcome with the state before, so an unwanted side effect fails as well as a missing
 * one. The date tests derive a set of masks, apply it to the engine and reset it again. The marker
 * file test works on real files in a temporary folder.
 */
#include "data/engine/fielddef.h"
#include "data/globals.h"
#include "framework/formglobals.h"
#include "shell/commandline.h"
#include "shell/datemasks.h"
#include "shell/markerfiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtTest>

namespace {

// Every value the command line may touch, so a row also catches what changed by mistake.
QVariantMap ProgramValues()
{
    // Copies the values at the moment of the call. The keys are the names used in the data rows,
    // so a new option needs an entry here before a row can expect it to change.
    return {
        {"IpAddrGiven", IpAddrGiven},
        {"IpDataRoot", IpDataRoot},
        {"HighResGlyphs", HighResGlyphs},
        {"DemoMode", DemoMode},
        {"DentalMode", DentalMode},
        {"FormSetupMode", FormSetupMode},
        {"LocalServerMode", LocalServerMode},
        {"ClientServerMode", ClientServerMode},
        {"MultiUseMode", MultiUseMode},
        {"LinuxMode", LinuxMode},
        {"TerminalServerMode", TerminalServerMode},
        {"DataRoot", DataRoot},
        {"PracticeName", PracticeName},
        {"LanguageFixed", LanguageFixed},
        {"LanguageName", LanguageName},
    };
}

// The snapshot spans values from both groups, so both resets are needed. There is no init slot in
// this class; the tests call this themselves.
void ResetAll()
{
    ResetProgramValues();
    ResetFormValues();
}

void TouchFile(const QString &path)
{
    QFile file(path);
    // A failed QVERIFY leaves only this helper: the test is marked as failed, but the caller goes
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("*\r\n");
}

} // namespace

class TstStartupValues : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void refusedPracticeNames_data();
    void refusedPracticeNames();
    void dateMasks_data();
    void dateMasks();
    void markerFilesInAnyCase();
};

void TstStartupValues::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Holds only what differs from the reset state; an empty map means that the words must change
    // nothing.
    QTest::addColumn<QVariantMap>("changes");

    QTest::newRow("practice lower-cased") << QStringList{"PRACTICE=Clinic2"}
                                          << QVariantMap{{"PracticeName", "clinic2"}};
    QTest::newRow("practice option in any case, trimmed")
        << QStringList{"  practice=Clinic2 "} << QVariantMap{{"PracticeName", "clinic2"}};
    // Both kinds of quotes are tried in one row, and the second PRACTICE replaces the first, so
    // only jones1 remains.
    QTest::newRow("practice enclosing quotes dropped")
        << QStringList{"PRACTICE=\"Smith\"", "PRACTICE='Jones1'"}
        << QVariantMap{{"PracticeName", "jones1"}};
    QTest::newRow("practice with nothing after it") << QStringList{"PRACTICE="} << QVariantMap{};

    QTest::newRow("dental") << QStringList{"dental"} << QVariantMap{{"DentalMode", true}};
    QTest::newRow("Dental") << QStringList{"Dental"} << QVariantMap{{"DentalMode", true}};
    QTest::newRow("DENTALX is no option") << QStringList{"DENTALX"} << QVariantMap{};
    // Options with a value are trimmed, but a plain word has to match in full, blanks included.
    QTest::newRow("word with a blank is no option") << QStringList{"DENTAL "} << QVariantMap{};
    QTest::newRow("unknown words ignored") << QStringList{"HELLO", "", "-x"} << QVariantMap{};

    // LOWRES is the odd one out: it switches a value off, while the others switch one on.
    QTest::newRow("every word option")
        << QStringList{"LOWRES", "demo", "FormSetup", "LOCAL", "CLIENTSERVER", "MULTIUSE",
                       "LINUX", "TERMINALSERVER"}
        << QVariantMap{{"HighResGlyphs", false},     {"DemoMode", true},
                       {"FormSetupMode", true},      {"LocalServerMode", true},
                       {"ClientServerMode", true},   {"MultiUseMode", true},
                       {"LinuxMode", true},          {"TerminalServerMode", true}};

    QTest::newRow("SPANISH") << QStringList{"SPANISH"}
                             << QVariantMap{{"LanguageFixed", true}, {"LanguageName", "SPANISH"}};
    QTest::newRow("portuguese") << QStringList{"portuguese"}
                                << QVariantMap{{"LanguageFixed", true},
                                               {"LanguageName", "PORTUGUESE"}};
    QTest::newRow("ENGLISH fixes the language, name stays")
        << QStringList{"ENGLISH"} << QVariantMap{{"LanguageFixed", true}};
    // ENGLISH only marks the language as fixed and leaves the name alone, so the SPANISH set
    // before it survives.
    QTest::newRow("ENGLISH after SPANISH keeps Spanish")
        << QStringList{"SPANISH", "ENGLISH"}
        << QVariantMap{{"LanguageFixed", true}, {"LanguageName", "SPANISH"}};

    QTest::newRow("PATH= with nothing after it") << QStringList{"PATH="} << QVariantMap{};
    // Once the quotes are dropped nothing is left, and the data root stays as it was. A practice
    // name of quotes only is refused instead.
    QTest::newRow("PATH of quotes only") << QStringList{"PATH=''"} << QVariantMap{};
    // The drive letter decides the style: all separators become backslashes, and the one already
    // at the end is not doubled.
    QTest::newRow("Windows drive with forward slashes")
        << QStringList{"path=d:/data/"} << QVariantMap{{"DataRoot", "d:\\data\\"}};
    QTest::newRow("Windows drive, separator appended")
        << QStringList{"PATH=C:\\Med"} << QVariantMap{{"DataRoot", "C:\\Med\\"}};
    // Two leading backslashes mark a share, so the forward slash before med is turned and a
    // closing backslash is added.
    QTest::newRow("Windows share") << QStringList{"PATH=\\\\srv\\share/med"}
                                   << QVariantMap{{"DataRoot", "\\\\srv\\share\\med\\"}};
    QTest::newRow("Linux path, separator appended")
        << QStringList{"PATH=/home/x/data"} << QVariantMap{{"DataRoot", "/home/x/data/"}};
    // A single leading backslash is neither a drive nor a share, so the path is taken as a Linux
    // one and its backslashes become forward slashes. The blank inside the quotes is kept.
    QTest::newRow("Linux path with backslashes and quotes")
        << QStringList{"PATH=\"\\home\\x\\my data\\\""}
        << QVariantMap{{"DataRoot", "/home/x/my data/"}};
    QTest::newRow("relative path") << QStringList{" Path=data/sub "}
                                   << QVariantMap{{"DataRoot", "data/sub/"}};
    QTest::newRow("last PATH wins") << QStringList{"PATH=/a", "PATH=/b/"}
                                    << QVariantMap{{"DataRoot", "/b/"}};

    QTest::newRow("IPADDR in single quotes")
        << QStringList{"IPADDR='10.0.0.5'"}
        << QVariantMap{{"IpAddrGiven", true}, {"IpDataRoot", "10.0.0.5"}};
    // Only the first six characters of the option's name count, so the longer spelling is accepted
    // too.
    QTest::newRow("ipaddr in double quotes, first six characters")
        << QStringList{"ipaddress=\"server1\""}
        << QVariantMap{{"IpAddrGiven", true}, {"IpDataRoot", "server1"}};
    QTest::newRow("IPADDR without a value")
        << QStringList{"IPADDR"} << QVariantMap{{"IpAddrGiven", true}};
}

void TstStartupValues::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVariantMap, changes);

    ResetAll();
    QVariantMap expected = ProgramValues();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // Stops a row with a misspelt key here, where the message names the key, instead of at the
        // comparison of the whole maps.
        QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
        expected.insert(it.key(), it.value());
    }
    // An empty result means that no word was refused.
    QCOMPARE(ParseCommandLine(arguments), QString());
    QCOMPARE(ProgramValues(), expected);
}

void TstStartupValues::refusedPracticeNames_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("parent folder") << "PRACTICE=../x";
    QTest::newRow("backslash") << "PRACTICE=a\\b";
    QTest::newRow("single quote inside") << "PRACTICE=o'neil";
    QTest::newRow("SQL text") << "PRACTICE=x\";drop table data01;--";
    // Quotes are dropped only as a pair; a single one stays part of the name and makes it invalid.
    QTest::newRow("unmatched quote") << "PRACTICE=\"abc";
    QTest::newRow("quotes only") << "PRACTICE=\"\"";
    QTest::newRow("blank inside") << "PRACTICE=my practice";
    QTest::newRow("letter outside A to Z") << "PRACTICE=clínica";
}

void TstStartupValues::refusedPracticeNames()
{
    QFETCH(QString, argument);
    ResetAll();
    // The refused word stands between two good ones, so the language check below shows that
    // parsing stops at it.
    const QString message = ParseCommandLine({"DENTAL", argument, "SPANISH"});
    QVERIFY(message.contains(QStringLiteral("cannot be used")));
    // "PRACTICE=" has 9 characters, so mid(9) is the value as typed, and the message has to quote
    // it unchanged.
    QVERIFY(message.contains(argument.mid(9)));
    QCOMPARE(PracticeName, QStringLiteral("data"));
    // Nothing after the refused word is taken.
    QVERIFY(!LanguageFixed);
}

void TstStartupValues::dateMasks_data()
{
    QTest::addColumn<QString>("systemFormat");
    // The six texts stand in the order in which dateMasks lists them: short format, Ads format,
    // date edit mask, blank date, phone edit mask, blank phone.
    QTest::addColumn<QStringList>("masks");

    const QString mdyPhone = QStringLiteral("!\\(###\\)###-####;1; ");
    QTest::newRow("year first with -")
        << "yyyy-MM-dd"
        << QStringList{"yyyy-MM-dd", "ccyy-mm-dd", "!####-##-##;1; ", "    -  -  ", "",
                       "(   )   -    "};
    // One-digit parts and a short year are widened while the separator is kept: yy.M.d becomes
    // yyyy.MM.dd.
    QTest::newRow("year first with . and short year")
        << "yy.M.d"
        << QStringList{"yyyy.MM.dd", "ccyy.mm.dd", "!####.##.##;1; ", "    .  .  ", "",
                       "(   )   -    "};
    // Day-first formats get neither a phone mask nor a blank phone; year-first ones get only the
    // blank phone.
    QTest::newRow("day first with .")
        << "dd.MM.yyyy"
        << QStringList{"dd.MM.yyyy", "dd.mm.ccyy", "!##.##.####;1; ", "  .  .    ", "", ""};
    QTest::newRow("day first, lower case single d")
        << "d/M/yy"
        << QStringList{"dd/MM/yyyy", "dd/mm/ccyy", "!##/##/####;1; ", "  /  /    ", "", ""};
    // Month first does not keep its own separator: the dash becomes a slash, the same result as
    // for an empty format.
    QTest::newRow("month first with -")
        << "M-d-yy"
        << QStringList{"MM/dd/yyyy", "mm/dd/ccyy", "!##/##/####;1; ", "  /  /    ", mdyPhone,
                       "(   )   -    "};
    QTest::newRow("empty format")
        << "" << QStringList{"MM/dd/yyyy", "mm/dd/ccyy", "!##/##/####;1; ", "  /  /    ",
                             mdyPhone, "(   )   -    "};

    // The short formats of the systems a practice runs on.
    const auto system = [](const char *locale) {
        // A locale asked for by name answers from Qt's own data, not from the regional settings of
        // the machine running the test.
        return QLocale(QLatin1String(locale)).dateFormat(QLocale::ShortFormat);
    };
    // Also the fallback for each format that is not recognised, as the rows from the day name
    // onwards show.
    const QStringList monthFirst{"MM/dd/yyyy", "mm/dd/ccyy", "!##/##/####;1; ", "  /  /    ",
                                 mdyPhone, "(   )   -    "};
    QTest::newRow("C: a month name and blanks") << system("C") << monthFirst;
    QTest::newRow("en_US") << system("en_US") << monthFirst;
    QTest::newRow("en_GB")
        << system("en_GB")
        << QStringList{"dd/MM/yyyy", "dd/mm/ccyy", "!##/##/####;1; ", "  /  /    ", "", ""};
    QTest::newRow("de_DE")
        << system("de_DE")
        << QStringList{"dd.MM.yyyy", "dd.mm.ccyy", "!##.##.####;1; ", "  .  .    ", "", ""};
    QTest::newRow("ISO (sv_SE)")
        << system("sv_SE")
        << QStringList{"yyyy-MM-dd", "ccyy-mm-dd", "!####-##-##;1; ", "    -  -  ", "",
                       "(   )   -    "};
    // The blanks and the closing dot are dropped, so only the order and the separator decide.
    QTest::newRow("hu_HU: blanks and a closing separator")
        << system("hu_HU")
        << QStringList{"yyyy.MM.dd", "ccyy.mm.dd", "!####.##.##;1; ", "    .  .  ", "",
                       "(   )   -    "};
    QTest::newRow("day name") << "ddd dd/MM/yyyy" << monthFirst;
    QTest::newRow("two separators") << "dd/MM-yyyy" << monthFirst;
    QTest::newRow("year, day, month") << "yyyy/dd/MM" << monthFirst;
    // The edit masks use # as the place of a digit, so it could not be told apart from a
    // separator.
    QTest::newRow("separator the masks use") << "dd#MM#yyyy" << monthFirst;
}

void TstStartupValues::dateMasks()
{
    QFETCH(QString, systemFormat);
    QFETCH(QStringList, masks);
    const TDateMasks got = DeriveDateMasks(systemFormat);
    QCOMPARE((QStringList{got.ShortDateFormat, got.AdsDateFormat, got.DateEditMask,
                          got.BlankDate, got.PhoneEditMask, got.BlankPhone}),
             masks);

    // The engine's date texts follow the run's format, and a reset takes it back.
    ApplyDateMasks(got);
    QCOMPARE(DateTextFormat(), got.ShortDateFormat);
    // Also keeps the applied format from leaking into the next row.
    ResetAll();
    QCOMPARE(DateTextFormat(), QStringLiteral("MM/dd/yyyy"));
}

void TstStartupValues::markerFilesInAnyCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TouchFile(dir.filePath("med.set"));
    TouchFile(dir.filePath("Chiro.Set"));
    QVERIFY(QDir(dir.path()).mkdir("OPTO.SET")); // a folder is no marker
    // Ends in a slash, while one check below passes the bare path; both forms must work.
    const QString folder = dir.path() + QLatin1Char('/');

    QVERIFY(MarkerFileExists(folder, "MED.SET"));
    QVERIFY(MarkerFileExists(dir.path(), "med.set"));
    QVERIFY(MarkerFileExists(folder, "CHIRO.SET"));
    QVERIFY(!MarkerFileExists(folder, "OPTO.SET"));
    // A mere beginning of an existing name is no match.
    QVERIFY(!MarkerFileExists(folder, "MED.SE"));
    QVERIFY(!MarkerFileExists(folder, "SERVER.SET"));
    // A folder that does not exist counts as one without markers.
    QVERIFY(!MarkerFileExists(folder + "missing/", "MED.SET"));
}

// Nothing here shows a widget, so an application object without a GUI is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TstStartupValues)
#include "tst_startupvalues.moc"
