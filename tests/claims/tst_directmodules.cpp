/*
 * Drives electronic claims from claim run to transmission under Qt Test: a run writes a batch file
 * into the outgoing folder, a script sends it over a line, and the cases then check folders,
 * tables, messages and logs. One practice and one module catalogue are built at the start and
 * shared, while bills, batches and claim files are cleared before each case. Transmissions go over
 * a recording line installed through the transport factory, except in the modem case, which swaps
 * in the default transport and puts the fake back. Paths and the factory are process-wide, so the
 * end of the suite resets them.
 */
#include "../data/fixturehelpers.h"
#include "../reports/recordingdevice.h"
#include "../reports/reportfixture.h"
#include "scriptedmodem.h"
#include "x12reader.h"
#include "fakeclaimprompts.h"

#include "claims/claimexchange.h"
#include "claims/claimrun.h"
#include "claims/claimsforms.h"
#include "claims/formcommunications.h"
#include "claims/insurance.h"
#include "claims/modulecatalogue.h"
#include "claims/modulelistform.h"
#include "claims/printinsuranceform.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dbgrid.h"
#include "framework/messagerecorder.h"
#include "platform/claimtransport.h"
#include "platform/modemdialer.h"
#include "platform/modemtransport.h"
#include "testpaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The date becomes part of the claim file name (batch 57 of ABC gives ABC-57-20240305.CLM) and the
// time shows up in both logs, as 13:05:09 in one and 1:05:09 PM in the other. Changing this value
// means changing those expected texts too.
QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5, 9));
}

// A file that cannot be opened and an empty file both give an empty string, so a check that some
// text is absent also holds when there is no file. Opening without text mode keeps carriage
// returns, which the check on the received answer file compares.
QString ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Replaces whatever the file held. A failed QVERIFY returns from this helper only: the case is
// marked as failed, but its caller carries on with the next statement.
void WriteText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The $ words are filled from the module's login fields. Displaying the password is deliberate: as
// the last &DISPLAY of the script it leaves the masked text in the status label, where
// transmissionRunsScriptAndLogs looks for "****".
const char *const SendScript = "&DISPLAY Calling $PHONE\n"
                               "SEND $PHONE\n"
                               "WAIT CONNECT 30\n"
                               "SEND $USER\n"
                               "SEND $PASSWORD\n"
                               "&DISPLAY $PASSWORD\n"
                               "UPLOAD\n"
                               "DOWNLOAD\n"
                               "END\n";

// A line that records what went over it and can press Cancel of the transmission window
// while a file is on its way.
struct TFakeLine : TClaimTransport
{
    // Not owned. It points at the fixture's list, so the record outlives the line and keeps
    // growing over several calls until init() clears it.
    QStringList *Sent;
    // Asked once for each upload. The fixture's version counts as it answers, so a second call for
    // the same upload would shift which one gets cancelled.
    std::function<bool()> CancelOnUpload;
    std::function<void()> DuringWait;

    explicit TFakeLine(QStringList *sent) : Sent(sent) {}
    // The steps report through their return value: an empty string is success and other text is
    // the error, as the failure branch of Download shows. This one cannot fail, it only records.
    QString Send(const QString &text) override
    {
        *Sent << QStringLiteral("SEND ") + text;
        return {};
    }
    // Returns at once whatever the number of seconds, so scripts run without delay. The hook runs
    // inside the call, while the transmission window is still modal, which lets a case work the
    // window in the middle of a script.
    QString Wait(const QString &text, int seconds) override
    {
        *Sent << QStringLiteral("WAIT %1 %2").arg(text).arg(seconds);
        if (DuringWait)
            DuringWait();
        return {};
    }
    // Records the bare file name, so that expected lists do not depend on the temporary folder.
    QString Upload(const QString &filePath) override
    {
        *Sent << QStringLiteral("UPLOAD ") + QFileInfo(filePath).fileName();
        // The click comes before the upload returns, as if the user had pressed Cancel during the
        // transfer. The upload itself still reports success, so the window alone has to notice the
        // cancellation.
        if (CancelOnUpload && CancelOnUpload())
            if (auto *window = qobject_cast<TFormCommunications *>(QApplication::activeModalWidget()))
                window->ButtonCancel->click();
        return {};
    }
    // The far side's answer file, "ABC0305.RSP", put where the script receives; none when
    // empty.
    QByteArray Answer;
    QString Download(const QString &folder, QStringList &received) override
    {
        // The list is emptied first, so a caller's earlier entries cannot pass for files of this
        // call. Having no answer counts as a success with nothing received.
        received.clear();
        if (Answer.isEmpty())
            return {};
        QFile file(QDir(folder).filePath(QStringLiteral("ABC0305.RSP")));
        // A short write counts as a failure too, and the name is added to the list only once all
        // the bytes have been accepted.
        if (!file.open(QIODevice::WriteOnly) || file.write(Answer) != Answer.size())
            return QStringLiteral("Cannot receive into ") + folder;
        received << QStringLiteral("ABC0305.RSP");
        return {};
    }
};

} // namespace

// Qt Test runs the slots in the order they are declared, and contacts, employees and registered
// modules stay from one case to the next. The count of three modules and the logins set at the
// start are therefore checked before setupStoresTyped changes the login of DEF. Keep that in mind
// when moving or adding cases.
class TstDirectModules : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    QTemporaryDir m_root;
    QString m_oldRoot, m_oldProgram;
    QStringList m_sent;
    // Kept here and not in the line, because a new line is made for each connection. Cancelling
    // "the first of two modules" needs a count that runs across both.
    int m_uploads = 0;
    int m_cancelUpload = -1; // the upload (counted from 1) during which Cancel is pressed
    QByteArray m_answer;     // what the fake line's far side answers a download with
    std::function<void()> m_duringWait; // run while the script waits for the far side

    QString Path(const QString &name) const { return m_root.filePath(name); }

    QVariantMap Bill(qint64 number)
    {
        return KeyedRow(*FileForm->Invoice, QStringLiteral("INVOICE"), {number});
    }

    // Builds a catalogue of three modules that share the claim form of the first shipped module,
    // so the runs write real ANSI claims without a form of their own here. ABC and DEF can both
    // transmit; BAD carries a script with a command the interpreter rejects, for setupRefusals.
    void WriteCatalogue()
    {
        QFile shipped(TestDefaultsDir() + QStringLiteral("/modules.json"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QJsonArray rows = QJsonDocument::fromJson(shipped.readAll()).array();
        QVERIFY(!rows.isEmpty());
        const QString form = rows.first().toObject().value(QStringLiteral("FORM")).toString();
        // The cases look for ISA and CLM segments in the written files, so a shipped catalogue
        // whose first form is of another type has to stop the setup here.
        QVERIFY(form.contains(QStringLiteral("FORMTYPE=ANSI")));
        auto module = [&](const char *code, const char *desc, const QString &script) {
            return QJsonObject{{"CODE", code}, {"DESC", desc}, {"VERSION", 2},
                               {"SCRIPT", script}, {"FORM", form}};
        };
        const QJsonArray catalogue{
            module("ABC", "Abc Clearing", QString::fromLatin1(SendScript)),
            module("DEF", "Def Payer", QString::fromLatin1(SendScript)),
            module("BAD", "Broken Script", QStringLiteral("&DISPLAY hello\nDIAL 555\nEND")),
        };
        // QFile does not create folders, so the program folder has to exist before the catalogue
        // is written into it.
        QDir().mkpath(Path(QStringLiteral("program")));
        WriteText(Path(QStringLiteral("program/modules.json")), QJsonDocument(catalogue).toJson());
    }

    // A bill of INSA (a company of module ABC) billed on level 1, unless more says otherwise.
    // An electronic run of batch 57 through module ABC, its report recorded, not printed.
    static void PrepareDirectRun(TClaimRun &run)
    {
        run.Options.Electronic = true;
        run.Options.DirectModule = true;
        run.Options.ModuleCode = QStringLiteral("ABC");
        run.BatchNumber = 57;
        run.Engine.Clock = PinnedNow;
        // Called with the report before it is shown. Without the recording device and the
        // suppressed dialog the run would turn to a real printer or wait for someone to answer.
        // The report owns its device, so each report gets a new one.
        run.PrepareReport = [](TInsurance &report) {
            report.NoPrinterDialog = true;
            report.Controller = std::make_unique<TRecordingDevice>();
        };
    }

    // Adds one pending bill with a single service item of 10.00. Patient P1, guarantor G1,
    // provider DR1 and insurer INSA must already be there; initTestCase adds them once for all
    // cases.
    void AddBill(qint64 number, const QVariantMap &more = {})
    {
        QVariantMap bill{{"INVOICE", number},   {"PATIENT", "P1"},   {"EMPLOYEE", "DR1"},
                         {"CLIENTTYPE", "G"},   {"CLIENT", "G1"},    {"DATE", QDate(2024, 2, 1)},
                         {"PENDING", "Y"},      {"PRINT_FLAG", "N"}, {"INS1_CODE", "INSA"},
                         {"INS1_BILL", true},   {"INS1_GTYPE", "G"}, {"INS1_GUAR", "G1"},
                         {"INS1_ID", "XYZ123"}, {"DIAG1", "J06.9"}};
        // Inserting a map replaces the values of keys already present, so entries of more win over
        // the defaults. For example {"INS1_ID", ""} turns the bill into one without a subscriber
        // ID, which the run refuses.
        bill.insert(more);
        AddThroughOwnCursor(*FileForm->Invoice, bill);
        AddThroughOwnCursor(*FileForm->Tran,
                            {{"INVOICE", number}, {"ITEM", 1}, {"CODE", "99213"},
                             {"CODE_TYPE", "CH"}, {"EXTENDED", "10.00"}, {"UNITS", 1},
                             {"DIAG", "1"}, {"DATE", QDate(2024, 2, 1)}});
    }

    QString Outgoing(const QString &name) const { return QDir(ClaimOutgoingFolder).filePath(name); }

    // Edits through a second table object with the same settings, so the search and the edit
    // happen on its own cursor and not on the shared RegisteredModules. The module has to be
    // registered already, or Locate fails and nothing is changed.
    void SetModuleLogin(const QString &code, const QVariantMap &fields)
    {
        TTable modules;
        CloneTableSettings(modules, *FileForm->RegisteredModules);
        modules.Open();
        QVERIFY(modules.Locate(QStringLiteral("CODE"), {code}));
        modules.Edit();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            modules.FieldByName(it.key()).SetValue(it.value());
        modules.Post();
    }

    // Runs fn as soon as the next modal window is up.
    template <typename T>
    void WhenShown(std::function<void(T *)> fn)
    {
        // A zero timer fires only once an event loop runs, which here is the loop of the modal
        // window opened next. So this has to be called before the window is opened, and what fn
        // captures by reference must still be alive then. If the active modal window is not a T,
        // the check fails and fn is not run.
        QTimer::singleShot(0, this, [fn] {
            auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
            QVERIFY(window);
            fn(window);
        });
    }

    void SetFakeLine()
    {
        // The factory is called for each connection and captures this fixture, so it has to be
        // taken out again before the fixture goes; cleanupTestCase does that.
        SetClaimTransportFactory(
            [this](const TEMCSettings &) -> std::unique_ptr<TClaimTransport> {
                auto line = std::make_unique<TFakeLine>(&m_sent);
                // The count goes up first and is then compared. With m_cancelUpload at 1, the
                // first upload gives 1 == 1 and is cancelled, the second gives 2 == 1 and goes
                // through. The default of -1 is never reached, since counting starts at 1.
                line->CancelOnUpload = [this] { return ++m_uploads == m_cancelUpload; };
                // Copied when the line is made, so a case has to set m_answer before the
                // transmission starts. The wait hook differs: it is looked up at each wait.
                line->Answer = m_answer;
                line->DuringWait = [this] {
                    // Calling an empty std::function throws, so cases that set no hook must pass
                    // by here.
                    if (m_duringWait)
                        m_duringWait();
                };
                return line;
            });
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Start gives the reason when the practice cannot be set up. Skipping in initTestCase
        // skips all the cases, not just this function.
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        m_oldRoot = DataRoot;
        DataRoot = m_root.path() + u'/';
        m_oldProgram = ProgramFolder;
        ProgramFolder = Path(QStringLiteral("program")) + u'/';
        // Has to come after ProgramFolder is set up and before RegisterCatalogueModules further
        // down, which reads the catalogue written here.
        WriteCatalogue();
        RegisterClaimForms();
        TFileForm &f = *FileForm;
        SetFirstRow(*f.Firm, {{"ADDRESS1", "1 Lake Road"}, {"CITY", "Lakeside"}, {"STATE", "MN"},
                              {"ZIP", "55101-1234"}, {"NPI", "1234567893"}, {"EID", "41-1234567"},
                              {"PHONE", "(612) 555-0100"}, {"TRAP_CR", true}});
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"},
                                          {"NPI", "1234567893"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "99213"}, {"DESC", "Office visit"},
                                      {"CODE_TYPE", "CH"}});
        // DIR_MOD ties the insurer to module ABC, so bills of INSA belong to a direct run of that
        // module. A bill for another module needs a contact of its own, as INSQ has for QFOLDER.
        AddThroughOwnCursor(*f.Contact, {{"CODE", "INSA"}, {"TYPE", "I"}, {"DIR_MOD", "ABC"},
                                         {"COMPANY", "Acme Health"}, {"EMC_ID1", "PAYER1"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "Gray"},
                                         {"FIRSTNAME", "Gus"}, {"ADDRESS1", "5 Elm St"},
                                         {"CITY", "Lakeside"}, {"STATE", "MN"}, {"ZIP", "55101"},
                                         {"SEX", "M"}, {"BIRTHDATE", QDate(1970, 1, 2)}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P1"}, {"CLIENT", "G1"}, {"CLIENTTYPE", "G"},
                                         {"FIRSTNAME", "Ann"}, {"LASTNAME", "Gray"},
                                         {"SEX", "F"}, {"BIRTHDATE", QDate(2010, 9, 5)},
                                         {"ADDRESS1", "5 Elm St"}, {"CITY", "Lakeside"},
                                         {"STATE", "MN"}, {"ZIP", "55101"},
                                         {"INS1_GTYPE", "G"}, {"INS1_GUAR", "G1"}});
        ClaimFolder = Path(QStringLiteral("Practice"));
        ClaimOutgoingFolder = ClaimFolder + QStringLiteral("/Outgoing");
        ClaimSentFolder = ClaimFolder + QStringLiteral("/Sent");
        ClaimIncomingFolder = ClaimFolder + QStringLiteral("/Incoming");
        for (const QString &folder : {ClaimOutgoingFolder, ClaimSentFolder, ClaimIncomingFolder})
            QDir().mkpath(folder);
        // Registration creates the module rows that SetModuleLogin then looks up, so the two
        // cannot change places. The phone entered here comes back as the dial string, with "atdt"
        // in front of it.
        RegisterCatalogueModules();
        SetModuleLogin(QStringLiteral("ABC"), {{"LOGIN_PHN", "5550100"}, {"LOGIN_ID", "clinic7"},
                                               {"LOGIN_PWD", "s3cr3t"}});
        SetFakeLine();
    }


    void init()
    {
        // Only tables that a run fills are cleared; the people, insurers and modules of
        // initTestCase stay. transfer.log lies in Outgoing and goes with the claim files, while
        // transmission.log lies one level up in ClaimFolder and stays until a transmission
        // replaces it.
        for (TTable *table : {FileForm->Invoice, FileForm->Tran, FileForm->Batch})
            ClearRows(*table);
        for (const QString &folder : {ClaimOutgoingFolder, ClaimSentFolder, ClaimIncomingFolder})
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                QFile::remove(QDir(folder).filePath(name));
        m_sent.clear();
        m_uploads = 0;
        m_cancelUpload = -1;
        m_answer.clear();
    }

    void cleanupTestCase()
    {
        // The installed factory holds a pointer to this object, so it is dropped first. Widgets
        // waiting for deletion are then deleted while the practice is still up, and only after
        // that is the practice stopped.
        SetClaimTransportFactory({});
        DataRoot = m_oldRoot;
        ProgramFolder = m_oldProgram;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    // Opening the catalogue registers its modules once, with their code, name and version.
    void catalogueRegistersModules()
    {
        // The second registration, after the one in initTestCase. The count must stay at three,
        // and the phone entered between the two must survive, so registering again neither adds
        // rows nor wipes the practice's login.
        RegisterCatalogueModules();
        QCOMPARE(CountRows(*FileForm->RegisteredModules), 3);
        const QVariantMap abc =
            KeyedRow(*FileForm->RegisteredModules, QStringLiteral("CODE"), {QStringLiteral("ABC")});
        QCOMPARE(abc.value("DESC").toString().trimmed(), QStringLiteral("Abc Clearing"));
        QCOMPARE(abc.value("VER").toInt(), 2);
        QCOMPARE(abc.value("LOGIN_PHN").toString().trimmed(), QStringLiteral("5550100"));
    }

    // The script is handed the module's mask and dial string, the login goes over the line
    // but never into the log, and each run replaces the log.
    void transmissionRunsScriptAndLogs()
    {
        for (int run = 0; run < 2; ++run) {
            // Both files are written again on each pass, because a finished upload moves the ABC
            // file out of Outgoing. The DEF file is there as a bystander: the mask ABC*.* must
            // leave it alone.
            WriteText(Outgoing(QStringLiteral("ABC-57-20240305.CLM")), "ISA*claims~");
            WriteText(Outgoing(QStringLiteral("DEF-58-20240305.CLM")), "ISA*other~");
            TFormCommunications window;
            window.Clock = PinnedNow;
            // The code is passed in lower case on purpose; the mask that comes back is in upper
            // case, so the lookup ignores case.
            QVERIFY(window.SetupTransmission(QStringLiteral("abc")));
            QCOMPARE(window.FileMask, QStringLiteral("ABC*.*"));
            QCOMPARE(window.EMCSettings.DialString, QStringLiteral("atdt5550100"));
            window.ShowModal();
            QVERIFY(!window.WasCancelled());
            QCOMPARE(window.LabelStatus->text(), QStringLiteral("****"));
        }
        // One pass leaves five entries, so the sixth must be the dialling of the second pass. That
        // also proves that just one file was uploaded in the first pass and that DEF was not among
        // them.
        QCOMPARE(m_sent.mid(0, 6),
                 (QStringList{"SEND atdt5550100", "WAIT CONNECT 30", "SEND clinic7", "SEND s3cr3t",
                              "UPLOAD ABC-57-20240305.CLM", "SEND atdt5550100"}));
        QCOMPARE(ReadText(Outgoing(QStringLiteral("transfer.log"))).trimmed(),
                 QStringLiteral("2024-03-05 13:05:09 upload finished OK ABC-57-20240305.CLM"));
        const QString log = ReadText(QDir(ClaimFolder).filePath(QStringLiteral("transmission.log")));
        QVERIFY(log.startsWith(QStringLiteral(
            "ELECTRONIC CLAIMS TRANSMISSION LOG for 03/05/2024 1:05:09 PM\n\nModule ID: ABC\n\n")));
        // The heading appears once after two passes, so the second log replaced the first and was
        // not appended to it.
        QCOMPARE(log.count(QStringLiteral("TRANSMISSION LOG")), 1);
        QVERIFY(log.contains(QStringLiteral("SEND ****")));
        QVERIFY(!log.contains(QStringLiteral("s3cr3t")));
        QVERIFY(!log.contains(QStringLiteral("clinic7")));
    }

    // Releasing F5 during a call shows the terminal in a 570 x 408 window and hides it again
    // in 342 x 109, centred each time; the call goes on in the same modal window to its end.
    // A held F5's repeated releases switch nothing.
    void f5SwitchesTheTerminal()
    {
        WriteText(Outgoing(QStringLiteral("ABC-57-20240305.CLM")), "ISA*claims~");
        QList<QSize> sizes;
        QList<bool> terminal;
        QList<QPoint> centres;
        bool modal = true;
        // Runs inside the script's wait. Pass 0 records the window as it opens, and passes 1 and 2
        // each release F5 once and record again, which gives the three sizes and the false, true,
        // false of the terminal compared below.
        m_duringWait = [&] {
            auto *window = qobject_cast<TFormCommunications *>(QApplication::activeModalWidget());
            QVERIFY(window);
            for (int press = 0; press <= 2; ++press) {
                if (press > 0) {
                    // With no focused widget the key goes to the window itself, so the case does
                    // not depend on which control has the focus.
                    QWidget *focus = QApplication::focusWidget();
                    QTest::keyClick(focus ? focus : window, Qt::Key_F5);
                    // The releases a held key repeats switch nothing.
                    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier,
                                       QString(), true);
                    QApplication::sendEvent(focus ? focus : window, &repeated);
                }
                sizes << window->size();
                terminal << window->Terminal->isVisible();
                centres << window->frameGeometry().center();
                modal = modal && window->isVisible()
                        && QApplication::activeModalWidget() == window;
            }
        };
        // The hook refers to local variables, so it must be gone before they are. Being declared
        // after them, the guard is destroyed first, also when a check returns early.
        const auto done = qScopeGuard([this] { m_duringWait = {}; });
        TFormCommunications window;
        window.Clock = PinnedNow;
        QVERIFY(window.SetupTransmission(QStringLiteral("ABC")));
        QCOMPARE(window.ShowModal(), int(QDialog::Accepted));
        QCOMPARE(sizes, (QList<QSize>{QSize(342, 109), QSize(570, 408), QSize(342, 109)}));
        QCOMPARE(terminal, (QList<bool>{false, true, false}));
        QVERIFY(modal);
        // One pixel of play is allowed because centres are whole numbers: a height of 109 cannot
        // be halved exactly while 408 can, so the centre may shift by rounding alone.
        const QPoint moved = centres.at(2) - centres.at(1);
        QVERIFY2(qAbs(moved.x()) <= 1 && qAbs(moved.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(moved.x()).arg(moved.y())));
        QVERIFY(!window.isVisible());
        QVERIFY(!window.WasCancelled());
        QVERIFY2(m_sent.contains(QStringLiteral("UPLOAD ABC-57-20240305.CLM")),
                 qPrintable(m_sent.join(u'|')));
    }

    // A module the catalogue lacks and a script with a line the interpreter does not know
    // end the setup with a message; the window is not shown.
    void setupRefusals_data()
    {
        // The faulty line of BAD comes second, after a valid &DISPLAY. Setup must refuse it before
        // the script starts, so in both rows nothing may have gone over the line.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "XYZ" << "Could not find selected electronic module!";
        QTest::newRow("script") << "BAD" << "Unknown script command: DIAL 555";
    }
    void setupRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        TMessageRecorder messages;
        TFormCommunications window;
        QVERIFY(!window.SetupTransmission(code));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QVERIFY(m_sent.isEmpty());
    }

    // A direct-module run writes its claim file into Outgoing under the module's name;
    // sending it moves it to Sent and closes the batch. Cancel during the transfer leaves
    // the file and the batch as they were.
    // The run alone, with no window and no message seam: a claim the receiver would refuse is
    // in its report. With no other claim the window is to stay with its batch number, and
    // nothing is offered for sending; beside a written claim the count comes after the
    // refusal, both before the sending is offered.
    void refusedClaimReported_data()
    {
        QTest::addColumn<bool>("withGoodClaim");
        QTest::newRow("only claim refused") << false;
        QTest::newRow("one of two refused") << true;
    }
    void refusedClaimReported()
    {
        QFETCH(bool, withGoodClaim);
        // The blank ID replaces the default one and is the only thing wrong with this bill, so the
        // refusal text can name exactly one missing item.
        AddBill(3201, {{"INS1_ID", ""}});
        if (withGoodClaim)
            AddBill(3202);
        TClaimRun run;
        PrepareDirectRun(run);
        TFakeClaimPrompts prompts;
        // Calls the run itself and not ShowClaimRun, so the outcome is read from the returned
        // report and the questions asked are collected by the fake prompts.
        const TClaimRunReport report = run.ProcessClaims(prompts);
        if (run.LastReport)
            run.LastReport->close();
        const QString refused = QStringLiteral("Claims not written, information missing (the "
                                               "bills stay pending):\nBill 3201: primary "
                                               "subscriber ID");
        QCOMPARE(report.Refused.size(), 1);
        QCOMPARE(report.Refused.first().Invoice, 3201);
        QCOMPARE(report.RefusedText, refused);
        QCOMPARE(report.Errors, QStringList{refused});
        QCOMPARE(report.Notes.first().Text, refused);
        // A refused bill stays pending and gets no insurance status, so a later run can pick it up
        // again once the ID is filled in.
        QCOMPARE(Bill(3201).value("PENDING").toString(), QStringLiteral("Y"));
        QVERIFY(Bill(3201).value("INS1_STAT").toString().isEmpty());
        if (!withGoodClaim) {
            QCOMPARE(report.End, TClaimRunEnd::Stayed);
            QCOMPARE(report.Notes.size(), 1);
            QVERIFY(!report.Written);
            QVERIFY(report.Summary.isEmpty());
            QVERIFY(prompts.Asked.isEmpty());
            QVERIFY(QDir(ClaimOutgoingFolder).entryList(QDir::Files).isEmpty());
            return;
        }
        QCOMPARE(report.End, TClaimRunEnd::Closed);
        QCOMPARE(report.ClaimsWritten, 1);
        QVERIFY(report.Written && report.Billed);
        QCOMPARE(report.Summary, QStringLiteral("1 claim(s) processed."));
        QCOMPARE(report.Notes.size(), 2);
        QCOMPARE(report.Notes.at(1).Kind, TClaimRunNote::Information);
        QCOMPARE(report.Notes.at(1).Text, report.Summary);
        QCOMPARE(prompts.Asked, QStringList{QStringLiteral("send")});
        // Two notes had already been given when the question about sending came, so the user sees
        // the refusal and the count before having to decide.
        QCOMPARE(prompts.NotesBefore, QList<int>{2});
        QCOMPARE(Bill(3202).value("INS1_STAT").toString(), QStringLiteral("Q"));
        QCOMPARE(Bill(3202).value("BATCH_NUM").toInt(), 57);
        QVERIFY(QFile::exists(Outgoing(QStringLiteral("ABC-57-20240305.CLM"))));
    }

    void directRunSendsClaims_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("sent") << false;
        QTest::newRow("cancelled") << true;
    }
    // The same run is played twice, and only the cancellation differs. Sent, the file ends up in
    // Sent with bill and batch at S; cancelled, the file stays in Outgoing and both remain at Q.
    // The run itself ends as Closed either way.
    void directRunSendsClaims()
    {
        QFETCH(bool, cancel);
        AddBill(3101);
        if (cancel)
            m_cancelUpload = 1;
        TClaimRun run;
        PrepareDirectRun(run);
        TMessageRecorder messages;
        // Answers are used in the order they are queued: OK for the message with the count, Yes
        // for the question about sending. An added message box in the run would shift them.
        messages.Answer(mrOk);
        messages.Answer(mrYes);
        QCOMPARE(ShowClaimRun(run), TClaimRunEnd::Closed);
        if (run.LastReport)
            run.LastReport->close();
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Messages().at(0).text, QStringLiteral("1 claim(s) processed."));
        QCOMPARE(messages.Messages().at(1).text, QStringLiteral("Would you like to send claims now?"));
        const QString name = QStringLiteral("ABC-57-20240305.CLM");
        QCOMPARE(run.ClaimFileName(), Outgoing(name));
        QVERIFY(m_sent.contains(QStringLiteral("UPLOAD ") + name));
        const QString file = QDir(cancel ? ClaimOutgoingFolder : ClaimSentFolder).filePath(name);
        QVERIFY(ReadText(file).startsWith(QStringLiteral("ISA*")));
        // Compared with the flag and not just checked for existence: after a sending the file must
        // be gone from Outgoing, so it was moved and not copied.
        QCOMPARE(QFile::exists(Outgoing(name)), cancel);
        const QVariantMap batch = KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {57, 1});
        QCOMPARE(batch.value("STATUS").toString(), cancel ? QStringLiteral("Q") : QStringLiteral("S"));
        QCOMPARE(batch.value("EMC_RECV").toString().trimmed(), QStringLiteral("ABC"));
        QCOMPARE(batch.value("FILENAME").toString().trimmed(), name);
        QCOMPARE(Bill(3101).value("INS1_STAT").toString(), cancel ? QStringLiteral("Q") : QStringLiteral("S"));
        // Carries out the deletions that closed windows have put off, so that they happen within
        // this case and not in the middle of a later one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A module with a number is called through the practice's modem: a busy line or no
    // carrier is dialled again, up to three times, and then said; the claim file reaches the
    // far side byte for byte by Zmodem, the answers come back into Incoming and are read, and
    // the call is hung up. A line cut during the upload leaves the claims queued and the file
    // waiting in Outgoing.
    void modemCall_data()
    {
        // The columns are the modem's replies, the point at which the line is cut (0 in the rows
        // without a cut), the expected number of dials and the expected error. "BUSY" followed by
        // a connection takes two dials; the one "NO CARRIER" reply has to serve for all three
        // attempts.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<int>("dials");
        QTest::addColumn<QString>("error");
        QTest::newRow("connects") << QStringList{"CONNECT 33600"} << 0 << 1 << "";
        QTest::newRow("busy, then connects") << QStringList{"BUSY", "CONNECT 33600"} << 0 << 2
                                             << "";
        QTest::newRow("no carrier") << QStringList{"NO CARRIER"} << 0 << 3
                                    << "The call did not connect (NO CARRIER after 3 attempt(s)).";
        QTest::newRow("line cut during upload") << QStringList{"CONNECT 33600"} << 300 << 1
                                                << "The connection was lost.";
    }
    void modemCall()
    {
        // The tools are on the install list (scripts/lib.sh): a machine without them is set
        // up wrongly, not one the test may pass on.
        if (const QString missing = TScriptedModem::Missing(); !missing.isEmpty())
            QFAIL(qPrintable(missing + QStringLiteral(": no dial-up line to test with")));
        QFETCH(QStringList, answers);
        QFETCH(int, cutAfter);
        QFETCH(int, dials);
        QFETCH(QString, error);
        TScriptedModem modem(answers, cutAfter);
        // The scripted modem needs time to come up, and its line is entered as the practice's
        // modem just below, so the case polls for up to ten seconds before going on.
        QTRY_VERIFY_WITH_TIMEOUT(modem.Ready(), 10000);
        modem.AddAnswer(QStringLiteral("ABC0305.RSP"),
                        "HEADER\r\nPATIENT GRAY PCN: 0042B3301 Status: R\r\n");
        SetFirstRow(*FileForm->Firm, {{"MODEM", modem.Line()}});
        // Uses the default transport, so the real dialling and transfer code runs, and only takes
        // away the pause between attempts, which would otherwise slow down the busy and no-carrier
        // rows. The cast gives null for another kind of transport, which is then passed on
        // unchanged.
        SetClaimTransportFactory([](const TEMCSettings &settings) {
            std::unique_ptr<TClaimTransport> transport = DefaultClaimTransport(settings);
            auto *line = dynamic_cast<TModemTransport *>(transport.get());
            if (line)
                line->Dialer().RetryWaitMs = 0;
            return transport;
        });
        AddBill(3301);
        // Through the claim window, which reads the answers the call brought back.
        TPrintInsuranceForm *window = OpenPrintInsuranceForm(true);
        QVERIFY(window);
        QPointer<TInsurance> report;
        // The window creates the run itself, so the case gets at it through this hook.
        // PrepareDirectRun comes first because it sets a PrepareReport too; the one assigned after
        // it replaces that, in order to keep hold of the report. The QPointer turns null if the
        // report is deleted before it can be closed here.
        window->PrepareRun = [&report](TClaimRun &run) {
            PrepareDirectRun(run);
            run.PrepareReport = [&report](TInsurance &shown) {
                shown.NoPrinterDialog = true;
                shown.Controller = std::make_unique<TRecordingDevice>();
                report = &shown;
            };
        };
        QTest::mouseClick(window->RadioButtonDirectModule, Qt::LeftButton);
        QVERIFY(window->RadioButtonDirectModule->isChecked());
        window->MaskEditDirectModule->setText(QStringLiteral("ABC"));
        TMessageRecorder messages;
        messages.Answer(mrOk);
        messages.Answer(mrYes);
        QTest::mouseClick(window->BitBtnPrint, Qt::LeftButton);
        if (report)
            report->close();
        if (window->isVisible())
            window->close();
        // Put back before the checks below, since a failing check leaves the function and the next
        // case would then still get the modem transport.
        SetFakeLine();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QStringList said = Texts(messages);
        // The count and the question about sending come in each row; a failed call adds the error
        // as the third and last message. The modem's events are printed along with them, because
        // the messages alone do not show where a call went wrong.
        QVERIFY2(said.size() == (error.isEmpty() ? 2 : 3),
                 qPrintable(said.join(u'|') + u'#' + modem.Events().join(u'|')));
        if (!error.isEmpty())
            QVERIFY2(said.last() == error,
                     qPrintable(said.join(u'|') + u'#' + modem.Events().join(u'|')));
        const QStringList events = modem.Events();
        QCOMPARE(events.filter(QStringLiteral("ATDT5550100")).size(), dials);
        const QString name = QStringLiteral("ABC-57-20240305.CLM");
        const bool sent = error.isEmpty();
        // Only the last reply decides whether the call got through, so "BUSY" followed by
        // "CONNECT" counts as connected, and so does the row whose line is cut later. The login
        // must have reached the far side in all of these.
        const bool connected = answers.last().startsWith(QStringLiteral("CONNECT"));
        if (connected) {
            QVERIFY2(events.contains(QStringLiteral("USER clinic7")), qPrintable(events.join(u'|')));
            QVERIFY(events.contains(QStringLiteral("PASSWORD s3cr3t")));
        }
        // The call ends with the transmission, whichever way it went.
        QTRY_VERIFY_WITH_TIMEOUT(modem.Ended(), 10000);
        if (sent) {
            // Counts both ways of ending the call, by command or by dropping the line, and wants
            // exactly one of them.
            QCOMPARE(modem.Events().filter(QRegularExpression("^(ATH|HANGUP)$")).size(), 1);
            const QString kept = QDir(ClaimSentFolder).filePath(name);
            QVERIFY(QFile::exists(kept));
            QFile mine(kept), theirs(modem.Received(name));
            QVERIFY(mine.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
            const QByteArray bytes = mine.readAll();
            QVERIFY(bytes.contains("CLM*3301"));
            QCOMPARE(theirs.readAll(), bytes);
        } else {
            QVERIFY(QFile::exists(Outgoing(name)));
            // The transfer log lists finished uploads, so a file that was cut off must not appear
            // in it.
            QVERIFY(!ReadText(Outgoing(QStringLiteral("transfer.log"))).contains(name));
        }
        const QVariantMap batch = KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {57, 1});
        QCOMPARE(batch.value("STATUS").toString(), sent ? QStringLiteral("S") : QStringLiteral("Q"));

        // The answers came in whole or not at all, and the claim window read them.
        const QString answer = QDir(ClaimIncomingFolder).filePath(QStringLiteral("ABC0305.RSP"));
        QCOMPARE(QFile::exists(answer), sent);
        QVERIFY(QDir(ClaimIncomingFolder).entryList(QDir::Files).size() == (sent ? 1 : 0));
        // The answer names the bill by its control number, 0042B3301, and carries status R. Once
        // the window has read it, bill 3301 goes on from S to R; without a finished call it stays
        // at Q.
        QCOMPARE(Bill(3301).value("INS1_STAT").toString(),
                 sent ? QStringLiteral("R") : QStringLiteral("Q"));
        const QString log = ReadText(QDir(ClaimFolder).filePath(QStringLiteral("transmission.log")));
        QVERIFY(!log.contains(QStringLiteral("s3cr3t")));
        if (!error.isEmpty())
            QVERIFY(log.contains(error));
    }

    // A second run of the window's batch on the same day leaves the file still waiting in
    // Outgoing as it was, and writes its own beside it under a name the module still sends.
    void directRunKeepsWaitingFile()
    {
        const QString waiting = Outgoing(QStringLiteral("ABC-57-20240305.CLM"));
        CreateClaimFolders();
        WriteText(waiting, "ISA*waiting~");
        AddBill(3102);
        TClaimRun run;
        PrepareDirectRun(run);
        TMessageRecorder messages;
        messages.Answer(mrOk);
        // Answering No keeps the new file in Outgoing, so both files can be compared side by side.
        messages.Answer(mrNo);
        ShowClaimRun(run);
        if (run.LastReport)
            run.LastReport->close();
        // The name for batch 57 is taken, so the run adds _2 before the extension. The result
        // still begins with ABC and so fits the module's mask, and the batch number 57 can still
        // be read out of it, which the check further down confirms.
        const QString name = QStringLiteral("ABC-57-20240305_2.CLM");
        QCOMPARE(run.ClaimFileName(), Outgoing(name));
        QCOMPARE(ReadText(waiting), QStringLiteral("ISA*waiting~"));
        QVERIFY2(ReadText(Outgoing(name)).contains(QStringLiteral("CLM*3102")),
                 qPrintable(Texts(messages).join(u'|')));
        QCOMPARE(BatchFromClaimFileName(name), QStringLiteral("57"));
        const QVariantMap batch = KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {57, 1});
        QCOMPARE(batch.value("FILENAME").toString().trimmed(), name);
        QCOMPARE(Bill(3102).value("INS1_STAT").toString(), QStringLiteral("Q"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Connect sends every selected module in turn; cancelling the first does not stop the
    // second. Find moves to the nearest code in the chosen order.
    void connectSendsEachModule()
    {
        WriteText(Outgoing(QStringLiteral("ABC-57-20240305.CLM")), "ISA*a~");
        WriteText(Outgoing(QStringLiteral("DEF-58-20240305.CLM")), "ISA*d~");
        m_cancelUpload = 1;
        TModuleListForm list;
        bool checked = false;
        WhenShown<TModuleListForm>([&](TModuleListForm *window) {
            // The list turns EnterAsTab off while it is open and back on when it closes, so that
            // Return can pick a row. Both states are checked, here and after ShowConnectMode
            // returns.
            QVERIFY(!EnterAsTab);
            QVERIFY(window->ButtonConnect->isVisible());
            QVERIFY(!window->ButtonEdit->isVisible());
            QTest::keyClicks(window->EditFind, QStringLiteral("ab"));
            QCOMPARE(window->Modules()->FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                     QStringLiteral("ABC"));
            // The z is added to what was typed before, so the search is for "abz". No code starts
            // that way, and the cursor moves on to the next one in order, BAD.
            QTest::keyClicks(window->EditFind, QStringLiteral("z"));
            QCOMPARE(window->Modules()->FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                     QStringLiteral("BAD"));
            window->GridModules->selectAll();
            QCOMPARE(window->SelectedCodes(),
                     (QStringList{"ABC", "BAD", "DEF"}));
            window->GridModules->clearSelection();
            const QItemSelectionModel::SelectionFlags add =
                QItemSelectionModel::Select | QItemSelectionModel::Rows;
            // Selects the first and third rows, ABC and DEF, and leaves out BAD between them,
            // whose script would be refused.
            auto *model = window->GridModules->model();
            window->GridModules->selectionModel()->select(model->index(0, 0), add);
            window->GridModules->selectionModel()->select(model->index(2, 0), add);
            TMessageRecorder messages;
            window->ButtonConnect->click();
            // A failed check inside the callback leaves only the callback, so the flag shows the
            // outer function that the steps up to here were really carried out.
            checked = true;
            window->ButtonCancel->click();
        });
        list.ShowConnectMode();
        QVERIFY(checked);
        QVERIFY(EnterAsTab);
        QCOMPARE(m_sent.filter(QStringLiteral("UPLOAD")),
                 (QStringList{"UPLOAD ABC-57-20240305.CLM", "UPLOAD DEF-58-20240305.CLM"}));
        // The cancelled file of ABC still waits in Outgoing while the file of DEF has moved to
        // Sent, so the outcome of one module does not touch that of the other.
        QVERIFY(QFile::exists(Outgoing(QStringLiteral("ABC-57-20240305.CLM"))));
        QVERIFY(QFile::exists(QDir(ClaimSentFolder).filePath(QStringLiteral("DEF-58-20240305.CLM"))));
    }

    // "Send/Receive Files" on a practice whose claim folders no claim run has made yet: the
    // transfer makes them, and the answers land in Incoming.
    void sendReceiveMakesTheClaimFolders()
    {
        // Removes the whole claim folder with its logs. The guard makes the three folders again
        // however the case ends, because later cases write files straight into them.
        QVERIFY(QDir(ClaimFolder).removeRecursively());
        const auto restore = qScopeGuard([] {
            for (const QString &folder :
                 {ClaimOutgoingFolder, ClaimSentFolder, ClaimIncomingFolder})
                QDir().mkpath(folder);
        });
        // Has to be set before Connect is pressed, since the fake line takes its copy of the
        // answer when the connection is made.
        m_answer = "PATIENT GRAY PCN: 0042B3301 Status: R\r\n";
        TModuleListForm list;
        QStringList said;
        WhenShown<TModuleListForm>([&](TModuleListForm *window) {
            QTest::keyClicks(window->EditFind, QStringLiteral("ab"));
            auto *model = window->GridModules->model();
            window->GridModules->selectionModel()->select(
                model->index(0, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QCOMPARE(window->SelectedCodes(), QStringList{"ABC"});
            TMessageRecorder messages;
            QTest::mouseClick(window->ButtonConnect, Qt::LeftButton);
            for (const TRecordedMessage &message : messages.Messages())
                said << message.text;
            window->ButtonCancel->click();
        });
        list.ShowConnectMode();
        // An empty list means that the transfer raised no message, so the folders were made
        // without troubling the user.
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'|')));
        QVERIFY(m_sent.contains(QStringLiteral("SEND clinic7")));
        for (const QString &folder : {ClaimOutgoingFolder, ClaimSentFolder, ClaimIncomingFolder})
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QCOMPARE(ReadText(QDir(ClaimIncomingFolder).filePath(QStringLiteral("ABC0305.RSP"))),
                 QStringLiteral("PATIENT GRAY PCN: 0042B3301 Status: R\r\n"));
    }

    // [F5] in the claim window's module edit picks from the list; the window takes the code.
    // After the refusal for an empty module, the responses are read all the same.
    void claimWindowPicksModule()
    {
        // The bill is turned by hand into one that was already sent: status S, dated and no longer
        // pending. That gives the response file something to update without running a transmission
        // first.
        AddBill(3201);
        {
            TTable bills;
            CloneTableSettings(bills, *FileForm->Invoice);
            bills.Open();
            QVERIFY(bills.Locate(QStringLiteral("INVOICE"), {3201}));
            bills.Edit();
            bills.FieldByName(QStringLiteral("INS1_STAT")).SetAsString(QStringLiteral("S"));
            bills.FieldByName(QStringLiteral("INS1_DATE")).SetValue(QDate(2024, 2, 10));
            bills.FieldByName(QStringLiteral("PENDING")).SetAsString(QStringLiteral("N"));
            bills.Post();
        }
        TPrintInsuranceForm *window = OpenPrintInsuranceForm(true);
        QVERIFY(window);
        window->RadioButtonDirectModule->setChecked(true);
        // The response has to be in Incoming before Print is pressed. The press is refused for
        // want of a module, yet the bill must go from S to R, so reading responses does not depend
        // on a run taking place.
        WriteText(QDir(ClaimIncomingFolder).filePath(QStringLiteral("answer.rsp")),
                  "PATIENT GRAY PCN: 0042B3201 Status: R more\r\n");
        {
            TMessageRecorder messages;
            window->BitBtnPrint->click();
            QCOMPARE(messages.Last().text, QStringLiteral("Select a direct module"));
        }
        QCOMPARE(Bill(3201).value("INS1_STAT").toString(), QStringLiteral("R"));

        int result = -1;
        // Queued before the key is sent, because the key press opens the modal list and does not
        // return until that list is closed. If the callback never ran, result would still be -1.
        WhenShown<TModuleListForm>([&](TModuleListForm *list) {
            QVERIFY(list->ButtonOK->isVisible());
            QTest::keyClicks(list->EditFind, QStringLiteral("DE"));
            QTest::keyClick(list->GridModules, Qt::Key_Return);
            result = list->ResultCode;
        });
        window->MaskEditDirectModule->setFocus();
        // The key is sent with Shift held, and it goes to the edit itself, which has been given
        // the focus just before.
        QTest::keyClick(window->MaskEditDirectModule, Qt::Key_F5, Qt::ShiftModifier);
        QCOMPARE(result, 13);
        QCOMPARE(window->MaskEditDirectModule->text(), QStringLiteral("DEF"));
        // The shared table is left on the chosen row as well, not just the text in the edit.
        QCOMPARE(FileForm->RegisteredModules->FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                 QStringLiteral("DEF"));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // "Direct Module Setup" keeps what was typed whichever button closes it; the secrets
    // are masked.
    void setupStoresTyped_data()
    {
        QTest::addColumn<QString>("button");
        // The button's name is used twice: to find the button to press and as the text typed into
        // the phone field. Each row thus stores a value of its own, and the second cannot pass on
        // what the first left behind.
        QTest::newRow("ok") << "ButtonOK";
        QTest::newRow("cancel") << "ButtonCancel";
    }
    void setupStoresTyped()
    {
        QFETCH(QString, button);
        TModuleInfoForm setup;
        WhenShown<TModuleInfoForm>([&](TModuleInfoForm *form) {
            QCOMPARE(form->LabelModule->text(), QStringLiteral("Def Payer"));
            for (QLineEdit *secret : {form->EditLoginPwd, form->EditISA02, form->EditISA04})
                QCOMPARE(secret->echoMode(), QLineEdit::Password);
            QCOMPARE(form->EditLoginID->echoMode(), QLineEdit::Normal);
            form->EditLoginPhn->clear();
            QTest::keyClicks(form->EditLoginPhn, button);
            QTest::keyClicks(form->EditLoginPwd, QStringLiteral("pw"));
            QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton);
        });
        setup.EditModule(QStringLiteral("DEF"));
        const QVariantMap row =
            KeyedRow(*FileForm->RegisteredModules, QStringLiteral("CODE"), {QStringLiteral("DEF")});
        QCOMPARE(row.value("LOGIN_PHN").toString().trimmed(), button);
        // Only the ending is compared, because the password field is not cleared before typing and
        // may still hold what the row before stored.
        QVERIFY(row.value("LOGIN_PWD").toString().trimmed().endsWith(QStringLiteral("pw")));
    }

    // The shipped folder module writes the claim file itself: a bill whose provider has an
    // NPI of her own names her in loop 2310B, with her taxonomy; a bill of the practice's
    // NPI names nobody apart. The file is read back by the independent X12 parser.
    void shippedModuleNamesTheRenderingProvider()
    {
        const QString oldProgram = ProgramFolder;
        // Points the program folder at the shipped catalogue, since the one written for this suite
        // has no QFOLDER. The guard puts the old folder back even if a check fails on the way.
        ProgramFolder = TestDefaultsDir() + u'/';
        const auto restore = qScopeGuard([&] { ProgramFolder = oldProgram; });
        QVERIFY(FindCatalogueModule(QStringLiteral("QFOLDER")));
        TFileForm &f = *FileForm;
        AddThroughOwnCursor(*f.Contact, {{"CODE", "INSQ"}, {"TYPE", "I"}, {"DIR_MOD", "QFOLDER"},
                                         {"COMPANY", "Quay Health"}, {"EMC_ID1", "PAYER2"}});
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Smith"},
                                          {"FIRSTNAME", "Jane"}, {"NPI", "1245319599"},
                                          {"SPECIALTY", "207Q00000X"}});
        AddBill(3201, {{"INS1_CODE", "INSQ"}});
        // The two bills differ only in their provider: DR1 has the same NPI as the practice, DR2
        // has one of her own. What differs between the two claims in the file must therefore come
        // from that.
        AddBill(3202, {{"INS1_CODE", "INSQ"}, {"EMPLOYEE", "DR2"}});

        TClaimRun run;
        run.Options.Electronic = true;
        run.Options.DirectModule = true;
        run.Options.ModuleCode = QStringLiteral("QFOLDER");
        run.BatchNumber = 59;
        run.Engine.Clock = PinnedNow;
        run.PrepareReport = [](TInsurance &report) {
            report.NoPrinterDialog = true;
            report.Controller = std::make_unique<TRecordingDevice>();
        };
        TMessageRecorder messages;
        messages.Answer(mrOk);
        // Answering No leaves the file in Outgoing, where the parser reads it.
        messages.Answer(mrNo);
        ShowClaimRun(run);
        if (run.LastReport)
            run.LastReport->close();
        QCOMPARE(messages.Messages().value(0).text, QStringLiteral("2 claim(s) processed."));
        const QString file = Outgoing(QStringLiteral("QFOLDER-59-20240305.CLM"));
        QCOMPARE(run.ClaimFileName(), file);
        const TParsedX12 x12 = ParseX12(file);
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const QStringList &s = x12.Segments;
        // The rendering provider's segments of each claim, from its CLM to the next claim,
        // level or trailer.
        const auto rendering = [&s](int invoice) {
            QStringList found;
            // The trailing asterisk closes the number, so that a search for 3201 does not also
            // match a longer number such as 32011.
            const QString start = QStringLiteral("CLM*%1*").arg(invoice);
            qsizetype i = 0;
            while (i < s.size() && !s[i].startsWith(start))
                ++i;
            // A claim that is not there gives a text of its own. An empty list would look the same
            // as a claim that names no rendering provider, which is just what is expected of 3201.
            if (i == s.size())
                return QStringList{QStringLiteral("no claim")};
            for (++i; i < s.size(); ++i) {
                // Without this stop the search for one claim would run on into the next and credit
                // it with that claim's provider. If 3202 follows 3201, the search for 3201 ends at
                // CLM*3202* and finds nothing.
                if (s[i].startsWith(QStringLiteral("CLM*"))
                    || s[i].startsWith(QStringLiteral("HL*"))
                    || s[i].startsWith(QStringLiteral("SE*")))
                    break;
                if (s[i].startsWith(QStringLiteral("NM1*82*"))
                    || s[i].startsWith(QStringLiteral("PRV*")))
                    found << s[i];
            }
            return found;
        };
        QCOMPARE(rendering(3201), QStringList());
        QCOMPARE(rendering(3202), (QStringList{"NM1*82*1*SMITH*JANE****XX*1245319599",
                                               "PRV*PE*PXC*207Q00000X"}));
        // The loops are checked only when the parser marks its result as independent. One loop for
        // two claims means that only the bill of DR2 has it.
        if (x12.Independent)
            QCOMPARE(x12.Loops.count(QStringLiteral("2310B")), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// With the widgets module included, this main creates a QApplication, which the windows need. The
// moc file is included below it because the Q_OBJECT class is declared in a source file and not in
// a header.
QTEST_MAIN(TstDirectModules)
#include "tst_directmodules.moc"
