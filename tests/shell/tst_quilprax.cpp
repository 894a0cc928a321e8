/*
 * Runs the whole program start through quilprax() on a real data engine and checks which questions
 * appear, which tables are stored and how the run ends. A test builds a TStartFixture, puts marker
 * files in its folders, queues answers in a TMessageRecorder and calls Start, whose replacement
 * for the message loop runs the test's own checks while the main window is up. Windows and
 * settings such as FileForm and LanguageName are globals, and FileForm is gone once Start returns,
 * so values are copied out inside that callback. Modal windows block the caller, so the clicks
 * that end them are queued as zero timers beforehand.
 */
#include "../data/engine/enginefixture.h"

#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "framework/standinform.h"
#include "shell/exitform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"
#include "shell/quilprax.h"
#include "shell/selectlanguageform.h"
#include "shell/standingforms.h"
#include "testpaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Tests compare this text letter by letter, both when the question is accepted and when it is
// declined.
const QString DataFilesQuestion = QStringLiteral("Data files not found.  Create data files now?");

// The content is the same for every marker; the tests vary only the file's name and folder. A
// failed QVERIFY2 records the failure but returns only from this helper, not from the test that
// called it.
void TouchFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("*\r\n");
}

// Keeps the order in which the messages came, so one comparison with a list checks their number,
// order and wording. An empty list means that nothing was reported.
QStringList Texts(const TMessageRecorder &recorder)
{
    QStringList texts;
    for (const TRecordedMessage &message : recorder.Messages())
        texts << message.text;
    return texts;
}

// Clicks a button of the next modal window once it is up.
void ClickInNextModal(const char *buttonName)
{
    // The timer fires only when events are next processed, which happens inside the modal window's
    // own loop. Callers therefore queue the click before the call that opens the window. The
    // lambda keeps just the pointer to the name, so the name must outlive the timer, as a string
    // literal does.
    QTimer::singleShot(0, qApp, [buttonName] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY2(modal, "no modal window is up");
        auto *button = modal->findChild<QPushButton *>(QLatin1String(buttonName));
        QVERIFY2(button, buttonName);
        button->click();
    });
}

} // namespace

// One practice on disk (or in a schema) and a program folder holding the default data
// files as the build puts them next to the program.
class TStartFixture
{
public:
    TStartFixture()
    {
        // Copying into a temporary folder lets a start write or find language markers there
        // without touching the build folder, and the folder is removed with the fixture.
        const QDir built(TestProgramDir());
        for (const QString &name : built.entryList({QStringLiteral("*.json")}, QDir::Files))
            QFile::copy(built.filePath(name), m_programDir.filePath(name));
        // Postgres keeps the tables in a schema, so a temporary folder of its own holds the marker
        // files. Otherwise the markers go into the engine's data folder, beside the database file.
        m_dataRoot = m_engine.IsPostgres() ? m_dataDir.path()
                                           : m_engine.Params().DataRoot;
    }

    TEngineFixture &Engine() { return m_engine; }
    // The slash is added here so that tests can append a file name directly. The PATH= argument
    // below passes the folder without it.
    QString DataRoot() const { return m_dataRoot + QLatin1Char('/'); }
    QString ProgramFolder() const { return m_programDir.path() + QLatin1Char('/'); }

    // A start with the English interface and a medical practice unless told otherwise.
    TStartupEnvironment Environment(QStringList arguments = {QStringLiteral("ENGLISH")})
    {
        TStartupEnvironment environment;
        // The list was taken by value, so adding to it leaves the caller's arguments alone. PATH=
        // goes in for every start, since without it the program would not be pointed at this
        // fixture's folder.
        arguments << QStringLiteral("PATH=") + m_dataRoot;
        if (m_engine.IsPostgres()) {
            // The word and the connection settings go together: both are given for Postgres, and
            // neither otherwise.
            arguments << QStringLiteral("CLIENTSERVER");
            environment.Connection = m_engine.Params();
        }
        environment.Arguments = arguments;
        environment.ProgramFolder = ProgramFolder();
        // Wide enough to pass the screen check, whose limit the screenWidth test places between
        // 699 and 700. Only that test overrides it.
        environment.ScreenWidth = 1024;
        return environment;
    }

    // Starts the program; while the message loop would run, inside calls back.
    int Start(TStartupEnvironment environment, const std::function<void(TMainForm &)> &inside = {})
    {
        // Cleared on each call, because some tests start twice or more on one fixture and LoopRan
        // must speak for the latest start only.
        m_loopRan = false;
        // Replaces the loop that would wait for the user. It runs only when start-up gets as far
        // as the main window, so LoopRan tells a full start from one that ended early. The
        // environment is a copy, so the caller can use its own again.
        environment.MessageLoop = [this, inside](TMainForm &mainForm) {
            m_loopRan = true;
            if (inside)
                inside(mainForm);
            // A start that reaches the loop thus gives 0, while one that ends before it is
            // expected to give StartupEndedExitCode.
            return 0;
        };
        return quilprax(environment);
    }
    bool LoopRan() const { return m_loopRan; }

    // The practice's tables as the engine holds them, without creating a data set.
    QStringList StoredTables()
    {
        // Connecting to SQLite would make the database file, and the check that nothing was
        // created would then disturb what it checks. A missing file is answered as no tables at
        // all.
        if (!m_engine.IsPostgres()
            && !QFile::exists(QDir(m_dataRoot).filePath(TSqliteDriver::DatabaseFileName())))
            return {};
        return m_engine.Connect()->TableNames();
    }

private:
    // Declared first, so the engine is ready before the constructor body reads its parameters, and
    // it is destroyed after the temporary folders.
    TEngineFixture m_engine;
    QTemporaryDir m_dataDir;
    QTemporaryDir m_programDir;
    QString m_dataRoot;
    bool m_loopRan = false;
};

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. Each test makes a fixture of its own, so no stored data passes from one
// to the next.
class TstQuilprax : public QObject
{
    Q_OBJECT

private slots:
    void firstStartAsksOnceThenCreates();
    void declinedFirstStartCreatesNothing();
    void practiceTableNames_data();
    void practiceTableNames();
    void screenWidth_data();
    void screenWidth();
    void refusedPracticeEndsStartUp_data();
    void refusedPracticeEndsStartUp();
    void practiceTypeMarkers_data();
    void practiceTypeMarkers();
    void languageMarkers_data();
    void languageMarkers();
    void firstStartAsksForTheLanguage();
    void ipAddressGivesNetworkDataRoot();
    void signOnOnlyWithEmployees();
    void closeAsksAboutBackup();
};

// Two starts on the same folder: the first asks and creates, the second finds the tables and asks
// nothing.
void TstQuilprax::firstStartAsksOnceThenCreates()
{
    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    // With this marker the practice type is settled, so the question about data files is the only
    // one expected.
    TouchFile(start.DataRoot() + "MED.SET");

    {
        // The inner block ends this recorder before the second start gets a fresh one, so the
        // messages of the two runs cannot mix.
        TMessageRecorder recorder;
        recorder.Answer(mrOk);
        // Checks in this callback leave only the callback when they fail. The start still winds
        // down normally, and the failure is recorded all the same.
        const int code = start.Start(start.Environment(), [&](TMainForm &mainForm) {
            QCOMPARE(mainForm.windowTitle(), QStringLiteral("Quillomar Medical Practice Management"));
            QVERIFY(mainForm.isVisible());
            // Short-circuiting matters here: Aborted is read only when the form exists.
            QVERIFY(FileForm && !FileForm->Aborted);
            QVERIFY(FileForm->Firm->Active());
            QCOMPARE(FileForm->Firm->RecordCount(), 1);
            QCOMPARE(FileForm->Firm->FieldByName("VERSION").AsInteger(),
                     qint64(TFileForm::DataVersion));
            QCOMPARE(FileForm->Firm->FieldByName("PRACT_TYPE").AsString(), QStringLiteral("M"));
            QVERIFY(FileForm->Employee->IsEmpty());
            QCOMPARE(ClaimOutgoingFolder, start.DataRoot() + "data/Outgoing");
            QCOMPARE(ClaimRemittanceFolder, start.DataRoot() + "data/Remittance");
            // The standing windows exist and stay hidden; the splash is gone.
            QVERIFY(CalcForm && ExitForm && EmployeeLogonForm);
            QVERIFY(!CalcForm->isVisible());
            QVERIFY(!LogoForm);
        });
        QCOMPARE(code, 0);
        QVERIFY(start.LoopRan());
        QCOMPARE(Texts(recorder), QStringList{DataFilesQuestion});
        QCOMPARE(recorder.Messages().first().type, mtConfirmation);
        QCOMPARE(recorder.Messages().first().buttons, mbOK | mbCancel);
    }
    // The windows are globals that must be null again after the run, or the next start in this
    // process would meet leftovers from this one.
    QVERIFY(!MainForm && !FileForm && !CalcForm && !ExitForm);
    // The anchored pattern accepts only data and two digits, such as data07, so other tables in
    // the store do not change the count.
    QCOMPARE(start.StoredTables().filter(QRegularExpression("^data\\d\\d$")).size(), 60);

    // No answer is queued for this start, because the empty list checked below means no question
    // may come up.
    TMessageRecorder recorder;
    QCOMPARE(start.Start(start.Environment()), 0);
    QVERIFY(start.LoopRan());
    QCOMPARE(Texts(recorder), QStringList());
}

// The marker is present, so the refusal of the data files alone ends the start. No table may be
// left behind and the loop must not have run.
void TstQuilprax::declinedFirstStartCreatesNothing()
{
    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    TouchFile(start.DataRoot() + "MED.SET");

    TMessageRecorder recorder;
    recorder.Answer(mrCancel);
    QCOMPARE(start.Start(start.Environment()), StartupEndedExitCode);
    QVERIFY(!start.LoopRan());
    QCOMPARE(Texts(recorder), QStringList{DataFilesQuestion});
    QCOMPARE(start.StoredTables(), QStringList());
    QVERIFY(!MainForm && !FileForm);
}

// Tables 13 and 14 get a column of their own because they are named apart from the others in some
// runs. SPANISH gives them an S and their own numbering, and FORMSETUP drops the practice prefix.
void TstQuilprax::practiceTableNames_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("reportTables"); // tables 13 and 14

    // The practice name is lowered and the two-digit number follows at once, so Clinic2 and table
    // 13 give clinic213.adt.
    QTest::newRow("PRACTICE=Clinic2")
        << QStringList{"ENGLISH", "PRACTICE=Clinic2"} << "clinic2"
        << QStringList{"clinic213.adt", "clinic214.adt"};
    QTest::newRow("SPANISH") << QStringList{"SPANISH"} << "data"
                             << QStringList{"dataS1.adt", "dataS2.adt"};
    QTest::newRow("FORMSETUP") << QStringList{"ENGLISH", "FORMSETUP"} << "data"
                               << QStringList{"forms1.adt", "forms2.adt"};
}

void TstQuilprax::practiceTableNames()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, prefix);
    QFETCH(QStringList, reportTables);

    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    TouchFile(start.DataRoot() + "MED.SET");
    TMessageRecorder recorder;
    recorder.Answer(mrOk);
    // Filled inside the callback, since FileForm no longer exists once Start returns.
    QStringList names;
    QCOMPARE(start.Start(start.Environment(arguments),
                         [&](TMainForm &) {
                             QCOMPARE(PracticeName, prefix);
                             for (TTable *table : FileForm->Tables())
                                 names << table->TableName();
                         }),
             0);
    QCOMPARE(names.size(), 60);
    QCOMPARE(names.first(), prefix + "01.adt");
    QCOMPARE(names.last(), prefix + "60.adt");
    // Positions count from 0 and tables from 1, so the two entries from position 12 on are tables
    // 13 and 14.
    QCOMPARE(names.mid(12, 2), reportTables);
    // Tag 7 stands at position 6 and must read data07.adt for the prefix data. The two report
    // tables were compared above and are passed over.
    for (int tag = 1; tag <= 60; ++tag) {
        if (tag != 13 && tag != 14)
            QCOMPARE(names.at(tag - 1), prefix + QString::asprintf("%02d.adt", tag));
    }
    const QStringList stored = start.StoredTables();
    // The engine stores names in lower case and without the extension, so dataS1.adt is looked up
    // as datas1.
    for (const QString &name : reportTables)
        QVERIFY2(stored.contains(name.chopped(4).toLower()), qPrintable(name));
    QCOMPARE(Texts(recorder), QStringList{DataFilesQuestion});
}

// The first two rows sit on either side of the limit. The last shows that TERMINALSERVER lifts it,
// as 640 then gets through to the data files question.
void TstQuilprax::screenWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("refused");

    QTest::newRow("699 refused") << 699 << QStringList{"ENGLISH"} << true;
    QTest::newRow("700 passes") << 700 << QStringList{"ENGLISH"} << false;
    QTest::newRow("narrow with SPANISH, shown as written")
        << 640 << QStringList{"SPANISH"} << true;
    QTest::newRow("narrow on a terminal server") << 640
                                                 << QStringList{"ENGLISH", "TERMINALSERVER"}
                                                 << false;
}

void TstQuilprax::screenWidth()
{
    QFETCH(int, width);
    QFETCH(QStringList, arguments);
    QFETCH(bool, refused);

    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    TouchFile(start.DataRoot() + "MED.SET");
    TStartupEnvironment environment = start.Environment(arguments);
    // Set after Environment, which fills in a width that always passes.
    environment.ScreenWidth = width;

    TMessageRecorder recorder;
    // Past the screen check, the new practice is declined.
    recorder.Answer(refused ? mrOk : mrCancel);
    // Both outcomes end with the same exit code, so only the text and type of the single message
    // tell a refused screen from a declined practice.
    QCOMPARE(start.Start(environment), StartupEndedExitCode);
    const QString expected = refused
        ? QStringLiteral("Quillomar requires a minumum screen area of 800 x 600 pixels.")
        : DataFilesQuestion;
    QCOMPARE(Texts(recorder), QStringList{expected});
    QCOMPARE(recorder.Messages().first().type, refused ? mtError : mtConfirmation);
}

// One name would lead out of the data folder, the other holds a quote. The second row also shows
// that the check applies when the language is not English.
void TstQuilprax::refusedPracticeEndsStartUp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("parent folder") << QStringList{"ENGLISH", "PRACTICE=../x"};
    QTest::newRow("quote after SPANISH") << QStringList{"SPANISH", "PRACTICE=a'b"};
}

void TstQuilprax::refusedPracticeEndsStartUp()
{
    QFETCH(QStringList, arguments);
    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    TouchFile(start.DataRoot() + "MED.SET");

    TMessageRecorder recorder;
    // No answer is queued: a refused name gives one error and the start ends before the data files
    // question, so no table is stored.
    QCOMPARE(start.Start(start.Environment(arguments)), StartupEndedExitCode);
    QCOMPARE(recorder.Count(), 1);
    QCOMPARE(recorder.Last().type, mtError);
    QVERIFY(recorder.Last().text.contains(QStringLiteral("cannot be used")));
    QVERIFY(!start.LoopRan());
    QCOMPARE(start.StoredTables(), QStringList());
}

// In the window column an empty text registers no selection window, and "-" registers one that
// writes nothing. Rows with a marker and "-" expect 0 selections, which shows that a marker found
// on disk keeps the window from being asked.
void TstQuilprax::practiceTypeMarkers_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("window"); // "": none registered; else the marker it writes
    QTest::addColumn<QString>("practice");
    QTest::addColumn<QString>("practiceType");
    QTest::addColumn<int>("selections"); // times the registered window was asked

    QTest::newRow("MED.SET") << "MED.SET" << false << "-" << "data" << "M" << 0;
    QTest::newRow("chiro.set in lower case") << "chiro.set" << false << "-" << "data" << "C"
                                             << 0;
    QTest::newRow("Opto.Set") << "Opto.Set" << false << "-" << "data" << "O" << 0;
    // DEMO changes the practice name according to the marker's type: dcdemo, oddemo or demo.
    // Tables and type must then agree.
    QTest::newRow("DEMO with CHIRO.SET") << "CHIRO.SET" << true << "" << "dcdemo" << "C" << 0;
    QTest::newRow("DEMO with OPTO.SET") << "OPTO.SET" << true << "" << "oddemo" << "O" << 0;
    QTest::newRow("DEMO with MED.SET") << "MED.SET" << true << "" << "demo" << "M" << 0;
    // Nothing asks while the window is missing: a medical practice, no message.
    QTest::newRow("no marker, no window") << "" << false << "" << "data" << "M" << 0;
    // The second pass finds the marker the window wrote.
    QTest::newRow("no marker, window writes OPTO.SET")
        << "" << false << "OPTO.SET" << "data" << "O" << 1;
    // The window is asked again when the first pass leaves no marker. After the second the start
    // goes on as a medical practice, hence 2 selections and type M.
    QTest::newRow("no marker, window writes none") << "" << false << "-" << "data" << "M" << 2;
}

// Checks the type in three places: the two global flags, the PRACT_TYPE stored in the new
// practice, and the number of times the window was asked.
void TstQuilprax::practiceTypeMarkers()
{
    QFETCH(QString, marker);
    QFETCH(bool, demo);
    QFETCH(QString, window);
    QFETCH(QString, practice);
    QFETCH(QString, practiceType);
    QFETCH(int, selections);

    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    if (start.Engine().IsPostgres())
        QSKIP("markers are read the same whatever the engine; the SQLite run covers them");
    if (!marker.isEmpty())
        TouchFile(start.DataRoot() + marker);
    QStringList arguments{"ENGLISH"};
    if (demo)
        arguments << "DEMO";
    TStartupEnvironment environment = start.Environment(arguments);
    int asked = 0;
    if (!window.isEmpty()) {
        // Captures locals by reference, which is sound because they all outlive the Start call
        // that uses them. Writing the marker here, rather than setting a flag, makes the start
        // read its answer from disk.
        environment.SelectPracticeType = [&] {
            ++asked;
            if (window != u"-")
                TouchFile(start.DataRoot() + window);
        };
    }

    TMessageRecorder recorder;
    recorder.Answer(mrOk);
    QString type;
    QCOMPARE(start.Start(environment,
                         [&](TMainForm &) {
                             QCOMPARE(PracticeName, practice);
                             // A medical practice has no flag of its own: type M shows as both
                             // flags being false.
                             QCOMPARE(ChiroPractice, practiceType == "C");
                             QCOMPARE(VisionPractice, practiceType == "O");
                             type = FileForm->Firm->FieldByName("PRACT_TYPE").AsString();
                         }),
             0);
    QCOMPARE(type, practiceType);
    QCOMPARE(asked, selections);
    QCOMPARE(Texts(recorder), QStringList{DataFilesQuestion});
}

// An empty language stands for English. The rows put the sources in order: a word on the command
// line wins over a marker file, a marker spares the question, and the window is asked only when
// both are absent.
void TstQuilprax::languageMarkers_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window"); // a selection window is registered; it picks Spanish
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("selection"); // the window was asked

    QTest::newRow("english.set") << "english.set" << QStringList() << true << "" << false;
    QTest::newRow("SPANISH.SET") << "SPANISH.SET" << QStringList() << true << "SPANISH"
                                 << false;
    // The file name has eight letters before the dot, while the language it selects is spelled in
    // full.
    QTest::newRow("portugse.set") << "portugse.set" << QStringList() << true << "PORTUGUESE"
                                  << false;
    QTest::newRow("SPANISH word beats ENGLISH.SET")
        << "ENGLISH.SET" << QStringList{"SPANISH"} << true << "SPANISH" << false;
    QTest::newRow("ENGLISH word without marker")
        << "" << QStringList{"ENGLISH"} << true << "" << false;
    // Nothing asks while the window is missing: English, no message.
    QTest::newRow("no marker, no window") << "" << QStringList() << false << "" << false;
    QTest::newRow("no marker, window") << "" << QStringList() << true << "SPANISH" << true;
}

void TstQuilprax::languageMarkers()
{
    QFETCH(QString, marker);
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);
    QFETCH(QString, language);
    QFETCH(bool, selection);

    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    if (start.Engine().IsPostgres())
        QSKIP("markers are read the same whatever the engine; the SQLite run covers them");
    TouchFile(start.DataRoot() + "MED.SET");
    // Language markers are looked for in the program folder, unlike the practice type marker,
    // which lies in the data folder.
    if (!marker.isEmpty())
        TouchFile(start.ProgramFolder() + marker);
    TStartupEnvironment environment = start.Environment(arguments);
    bool asked = false;
    if (window) {
        // Sets the global directly and writes no marker, so this row checks only that the start
        // takes up the language chosen.
        environment.SelectLanguage = [&] {
            asked = true;
            LanguageName = QStringLiteral("SPANISH");
        };
    }

    TMessageRecorder recorder;
    recorder.Answer(mrOk);
    QString running;
    // The language is copied while the loop would run, which is when the rest of the program would
    // read it.
    QCOMPARE(start.Start(environment, [&](TMainForm &) { running = LanguageName; }), 0);
    QCOMPARE(running, language);
    QCOMPARE(asked, selection);
    QCOMPARE(Texts(recorder), QStringList{DataFilesQuestion});
}

// The real selection window at a first start, then the menu's language and preference
// commands open their windows in that language.
void TstQuilprax::firstStartAsksForTheLanguage()
{
    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    if (start.Engine().IsPostgres())
        QSKIP("markers are read the same whatever the engine; the SQLite run covers them");
    TouchFile(start.DataRoot() + "MED.SET");
    // The empty list drops the default ENGLISH word, and no language marker is written, so the
    // start has to ask.
    TStartupEnvironment environment = start.Environment({});
    environment.SelectLanguage = SelectLanguageAtStartup;
    // Queued before Start, because the selection window blocks inside it until a button is
    // pressed.
    QTimer::singleShot(0, qApp, [] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY2(modal, "no modal window is up");
        QCOMPARE(modal->objectName(), QStringLiteral("SelectLanguageForm"));
        auto *list = modal->findChild<QListWidget *>(QStringLiteral("ListBoxLanguage"));
        // One step down from the row selected at opening reaches Spanish, as the language checked
        // after the run shows.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("BitBtnOK")),
                          Qt::LeftButton);
    });

    TMessageRecorder recorder;
    recorder.Answer(mrOk);
    QString running;
    QStringList opened;
    // Notes the name of the window that is up and then presses the given button. It must be called
    // before each RunCommand, which does not return until the modal window closes.
    const auto closeNext = [&opened](const char *button) {
        QTimer::singleShot(0, qApp, [&opened, button] {
            QWidget *modal = QApplication::activeModalWidget();
            QVERIFY2(modal, "no modal window is up");
            opened << modal->objectName();
            modal->findChild<QPushButton *>(QLatin1String(button))->click();
        });
    };
    QCOMPARE(start.Start(environment,
                         [&](TMainForm &mainForm) {
                             running = LanguageName;
                             closeNext("BitBtnClose");
                             mainForm.RunCommand(QStringLiteral("MenuLanguageTranslation"));
                             closeNext("BitBtnCancel");
                             mainForm.RunCommand(QStringLiteral("MenuPreferences"));
                         }),
             0);
    QCOMPARE(running, QStringLiteral("SPANISH"));
    // The choice has to be left as a marker, the same kind of file that languageMarkers shows to
    // spare the question at a start.
    QVERIFY(QFile::exists(start.ProgramFolder() + "SPANISH.SET"));
    QCOMPARE(opened, (QStringList{"LanguageForm", "PreferenceForm"}));
}

void TstQuilprax::ipAddressGivesNetworkDataRoot()
{
    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    TouchFile(start.DataRoot() + "MED.SET");

    TMessageRecorder recorder;
    recorder.Answer(mrOk);
    QString networkRoot;
    QCOMPARE(start.Start(start.Environment({"ENGLISH", "IPADDR='10.0.0.5'"}),
                         [&](TMainForm &) { networkRoot = IpDataRoot; }),
             0);
    QCOMPARE(networkRoot, "\\\\10.0.0.5" + start.DataRoot());
}

// Three starts on one practice: without employees no sign-on is asked, with one employee the code
// signs on, and Cancel at the sign-on ends the program.
void TstQuilprax::signOnOnlyWithEmployees()
{
    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    TouchFile(start.DataRoot() + "MED.SET");
    {
        TMessageRecorder recorder;
        recorder.Answer(mrOk);
        QCOMPARE(start.Start(start.Environment(),
                             [](TMainForm &) {
                                 TTable &employee = *FileForm->Employee;
                                 // Post stores the new row, which the next start must find. The
                                 // table was empty until now, so this first run went ahead without
                                 // a sign-on window.
                                 employee.Insert();
                                 employee.FieldByName("EMPLOYEE").SetAsString("ANN");
                                 employee.Post();
                             }),
                 0);
        QCOMPARE(Texts(recorder), QStringList{DataFilesQuestion});
    }

    // Security is off: the code alone signs on.
    TMessageRecorder recorder;
    // Compares with the global window and not merely any modal one, so another window coming up
    // first fails the test instead of being clicked.
    QTimer::singleShot(0, qApp, [] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY2(modal == EmployeeLogonForm, "the sign-on window is not up");
        EmployeeLogonForm->MaskEditCode->setText(QStringLiteral("ANN"));
        EmployeeLogonForm->BitBtnOK->click();
    });
    QString signedOn;
    QCOMPARE(start.Start(start.Environment(),
                         [&](TMainForm &) { signedOn = CurrentEmployee; }),
             0);
    QCOMPARE(signedOn, QStringLiteral("ANN"));
    QCOMPARE(Texts(recorder), QStringList());

    // Cancel ends the program before the main window shows.
    ClickInNextModal("BitBtnCancel");
    // The employee is still stored, so the sign-on appears again. Cancel must give the early exit
    // code without the loop being reached.
    QCOMPARE(start.Start(start.Environment()), StartupEndedExitCode);
    QVERIFY(!start.LoopRan());
    QCOMPARE(Texts(recorder), QStringList());
}

// Goes through the answers to the closing question in turn, on one main window that is closed and
// shown again.
void TstQuilprax::closeAsksAboutBackup()
{
    TStartFixture start;
    QUIL_REQUIRE_ENGINE(start.Engine());
    TouchFile(start.DataRoot() + "MED.SET");

    TMessageRecorder recorder;
    recorder.Answer(mrOk);
    // The backup window belongs to a subsystem above the shell: its command stands for it.
    int backups = 0;
    TStartupEnvironment environment = start.Environment();
    // The command is registered during the start through the hook the environment offers. The
    // counter is captured by reference and must live as long as the action stays registered.
    environment.RegisterForms = [&backups] {
        RegisterCommandAction(QStringLiteral("MenuBackup"), [&backups] { ++backups; });
    };
    QCOMPARE(start.Start(environment,
                         [&backups](TMainForm &mainForm) {
                             // The field reads the other way round from what one may expect: false
                             // means the reminder is given, true means it is switched off.
                             QVERIFY(!FileForm->Firm->FieldByName("BACK_REM").AsBoolean());

                             // Only Exit lets the window close. Cancel keeps it open, and Backup
                             // runs the command once and keeps it open as well.
                             ClickInNextModal("ButtonCancel");
                             QVERIFY(!mainForm.close());
                             QVERIFY(mainForm.isVisible());

                             ClickInNextModal("ButtonBackup");
                             QVERIFY(!mainForm.close());
                             QVERIFY(mainForm.isVisible());
                             QCOMPARE(backups, 1);

                             ClickInNextModal("ButtonExit");
                             QVERIFY(mainForm.close());
                             QVERIFY(!mainForm.isVisible());

                             // Reminders switched off: no question.
                             mainForm.show();
                             FileForm->Firm->Edit();
                             FileForm->Firm->FieldByName("BACK_REM").SetAsBoolean(true);
                             FileForm->Firm->Post();
                             // No click is queued from here on. If the question did come up,
                             // nothing would answer it and the test would hang in its modal loop.
                             QVERIFY(mainForm.close());

                             // A maintenance run closes without asking, reminders or not.
                             FileForm->Firm->Edit();
                             // Reminders are switched on again first, so that only
                             // CloseWithoutAsking can explain the missing question.
                             FileForm->Firm->FieldByName("BACK_REM").SetAsBoolean(false);
                             FileForm->Firm->Post();
                             mainForm.show();
                             mainForm.CloseWithoutAsking = true;
                             QVERIFY(mainForm.close());
                         }),
             0);
    // The registered action outlives the start and refers to a local counter, so it is removed
    // before this function returns.
    ResetCommandActions();
    // The closing question is a window with buttons and not a recorded message, so only the data
    // files question is listed.
    QCOMPARE(Texts(recorder), QStringList{DataFilesQuestion});
}

// Makes a main with a QApplication, which the windows need. The moc output is included below
// because the class is declared in a source file and not in a header.
QTEST_MAIN(TstQuilprax)
#include "tst_quilprax.moc"
