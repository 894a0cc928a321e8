/*
 * Takes the program from its command-line words to the message loop and down again. Run resets the
 * global program values, fills them step by step and builds the windows and the data module, and
 * nearly every step reads globals set by an earlier one, so the order matters. What it builds
 * hangs on a TRun or on global window pointers, and TRun's destructor frees both. quilprax holds
 * the TRun outside its try block, so an early return, a caught exception and a normal end all pass
 * through the same teardown, and error messages appear before it starts.
 */
#include "shell/quilprax.h"

#include "data/engine/errors.h"
#include "data/engine/fielddef.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/autofill.h"
#include "framework/dateroutines.h"
#include "framework/defaultform.h"
#include "framework/formglobals.h"
#include "framework/codelist.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/selectdateform.h"
#include "framework/spellingform.h"
#include "framework/standinform.h"
#include "framework/translation.h"
#include "shell/aboutform.h"
#include "shell/claimfolders.h"
#include "shell/commandline.h"
#include "shell/datemasks.h"
#include "shell/employeelist.h"
#include "shell/languageform.h"
#include "shell/maincommands.h"
#include "shell/maintenancecommands.h"
#include "shell/preferenceform.h"
#include "shell/exitform.h"
#include "shell/mainform.h"
#include "shell/markerfiles.h"
#include "framework/plainmessage.h"
#include "shell/practicelist.h"
#include "shell/standingforms.h"
#include "shell/startuphost.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QScreen>

#include <exception>
#include <memory>

namespace {

constexpr int MinimumScreenWidth = 700;

// What start-up built, freed in the order the program's end frees it: the data module,
// the windows of their own, then the main window with the MDI children it hosts.
class TRun
{
public:
    TRun() = default;
    TRun(const TRun &) = delete;
    TRun &operator=(const TRun &) = delete;
    ~TRun()
    {
        // Windows still open close their tables as they go, so they go while the data
        // module they read is still there.
        DiscardStandingWindow(LogoForm);
        DiscardStandingWindow(CalcForm);
        // AlertForm is not a plain pointer (its window is reached through data()), so it cannot
        // bind to the T *& of DiscardStandingWindow and the same two steps are written out here.
        if (AlertForm)
            DiscardWindow(AlertForm.data());
        AlertForm = nullptr;
        DiscardStandingWindow(SecurityForm);
        DiscardStandingWindow(EmployeeLogonForm);
        delete ExitForm;
        ExitForm = nullptr;
        Main.reset();
        DefaultForm = nullptr; // went with the main window's MDI area
        // The data module was built with a pointer to Host. Host is a member, so it is still alive
        // while this destructor body runs.
        Data.reset();
        ResetFormRegistry();
        CloseTranslationTable();
    }

    TStartupHost Host;
    std::unique_ptr<TMainForm> Main;
    std::unique_ptr<TFileForm> Data;

private:
    // Takes the pointer by reference so that the global itself becomes null and cannot dangle. A
    // null window is normal here: a start-up that ended early has not created all of them.
    template <class T>
    static void DiscardStandingWindow(T *&window)
    {
        if (window)
            DiscardWindow(window);
        window = nullptr;
    }
};

// The answer has forward slashes and ends in exactly the slash it had or one added here. On
// Windows, "C:\Quill" becomes "C:/Quill/", and "C:/Quill/" stays as it is.
QString ProgramFolderOf(const TStartupEnvironment &environment)
{
    QString folder = environment.ProgramFolder.isEmpty()
        ? QCoreApplication::applicationDirPath()
        : environment.ProgramFolder;
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Zero is a real answer of the environment, since only a negative width asks the screen. With no
// primary screen the width is 0, which is below the minimum, so Run refuses to start unless
// TerminalServerMode is set.
int ScreenWidthOf(const TStartupEnvironment &environment)
{
    if (environment.ScreenWidth >= 0)
        return environment.ScreenWidth;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

// The markers are tested in order and the first one found wins, so ENGLISH.SET beats the others
// when several lie in the folder. The question is asked only when none of the three exists.
// LanguageFixed skips all of it and leaves LanguageName as it stands.
void ChooseLanguage(const TStartupEnvironment &environment)
{
    if (LanguageFixed)
        return;
    if (MarkerFileExists(ProgramFolder, QStringLiteral("ENGLISH.SET"))) {
        LanguageName.clear();
    } else if (MarkerFileExists(ProgramFolder, QStringLiteral("SPANISH.SET"))) {
        LanguageName = QStringLiteral("SPANISH");
    } else if (MarkerFileExists(ProgramFolder, QStringLiteral("PORTUGSE.SET"))) {
        LanguageName = QStringLiteral("PORTUGUESE");
    } else if (environment.SelectLanguage) {
        environment.SelectLanguage();
    }
    // Without the selection window no marker is written: the run is in English and the
    // question comes again at the next start, once the window is there.
}

// Looks in the data root, not the program folder, so DataRoot must be final before the call. The
// flags are only ever set to true here; Run clears them first. MED.SET sets nothing and merely
// keeps the question from being asked. In demo mode the marker also replaces the "demo" name that
// Run gave the practice.
void ChoosePracticeType(const TStartupEnvironment &environment)
{
    if (MarkerFileExists(DataRoot, QStringLiteral("CHIRO.SET"))) {
        ChiroPractice = true;
        if (DemoMode)
            PracticeName = QStringLiteral("dcdemo");
    } else if (MarkerFileExists(DataRoot, QStringLiteral("OPTO.SET"))) {
        VisionPractice = true;
        if (DemoMode)
            PracticeName = QStringLiteral("oddemo");
    } else if (!MarkerFileExists(DataRoot, QStringLiteral("MED.SET"))
               && environment.SelectPracticeType) {
        environment.SelectPracticeType();
    }
    // Without the selection window no marker is written: the practice runs as a medical one.
}

void CreateStandingWindows()
{
    CreateLocalisedForm(CalcForm);
    CreateLocalisedForm(ExitForm);
    CreateLocalisedForm(SecurityForm);
}

// False when the sign-on ended the program.
bool SignOn()
{
    // Needs the data module opened and EmployeeLogonForm created, as both are used without a null
    // test.
    TTable &employee = *FileForm->Employee;
    if (employee.IsEmpty())
        return true; // nobody signs on; every access check then allows everything
    // The demo only fills in the code of the first employee; the window is still shown and has to
    // be confirmed.
    if (DemoMode) {
        employee.First();
        EmployeeLogonForm->MaskEditCode->setText(
            employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString());
    }
    return EmployeeLogonForm->ShowModal() == TSignOnForm::ResultSignedOn;
}

// Returns StartupEndedExitCode when start-up is given up, otherwise the exit code of the message
// loop. Whatever was built before an early return is left to the caller's TRun.
int Run(const TStartupEnvironment &environment, TRun &run)
{
    // The resets come before the command line is parsed, because the parsed options land in global
    // values and a later reset would wipe them.
    ResetProgramValues();
    ResetFormValues();
    ResetDateValues();
    ResetAutoFillValues();

    // An empty answer means the words were accepted; any other text is the message for the user.
    const QString refusal = ParseCommandLine(environment.Arguments);
    if (!refusal.isEmpty()) {
        ShowPlainMessage(refusal, mtError, mbOK);
        return StartupEndedExitCode;
    }

    if (ScreenWidthOf(environment) < MinimumScreenWidth && !TerminalServerMode) {
        ShowPlainMessage(QStringLiteral("Quillomar requires a minumum screen area of "
                                        "800 x 600 pixels."),
                         mtError, mbOK);
        return StartupEndedExitCode;
    }

    SystemDate = QDateTime::currentDateTime();
    DrugInteractionsEnabled = true;
    ProgramFolder = ProgramFolderOf(environment);
    VisionPractice = false;
    ChiroPractice = false;
    if (DemoMode)
        PracticeName = QStringLiteral("demo");
    if (DataRoot.trimmed().isEmpty())
        DataRoot = QDir::currentPath() + QLatin1Char('/');
    if (IpAddrGiven)
        BuildIpDataRoot();

    ApplyDateMasks(DeriveDateMasks(QLocale::system().dateFormat(QLocale::ShortFormat)));
    QCoreApplication::setApplicationName(QStringLiteral("Quillomar"));
    run.Main = std::make_unique<TMainForm>();
    GridLines = true;
    GridAltColorOn = false;
    IconSet = 0;

    // The language is settled before FormSetup and before the first CreateLocalisedForm call.
    ChooseLanguage(environment);
    run.Main->FormSetup();
    QApplication::setWindowIcon(run.Main->windowIcon());

    CreateStandingWindows();
    RegisteredFormCreated.fill(false);
    // Windows built so far answer their registry numbers; the others stay stand-ins.
    RegisterEmployeeForms();
    RegisterMaintenanceForms();
    RegisterCommandAction(QStringLiteral("MenuPreferences"), OpenPreferences);
    RegisterCommandAction(QStringLiteral("MenuLanguageTranslation"), OpenLanguageTranslation);
    RegisterCommandAction(QStringLiteral("MenuVoiceCommands"), [] {
        TranslatedMessageDlg(QStringLiteral("Quillomar does not take voice commands: no speech "
                                            "engine comes with it."),
                             mtInformation, mbOK);
    });
    RegisterPracticeForms();
    RegisterSpellingForm();
    RegisterContactList();
    RegisterCodeList();
    RegisterSelectDateForm();
    RegisterAboutForm();
    if (environment.RegisterForms)
        environment.RegisterForms();
    // The alert window belongs to the patient records, registered just now.
    if (CreateAlertFormHook && !AlertForm)
        AlertForm = CreateAlertFormHook();

    // Twice: the second pass finds the marker the selection wrote.
    ChoosePracticeType(environment);
    ChoosePracticeType(environment);

    CreateLocalisedForm(LogoForm);
    // No message loop is running yet, so show() alone could leave the logo unpainted while the
    // data opens; repaint() draws it at once.
    LogoForm->show();
    LogoForm->repaint();

    CreateLocalisedForm(DefaultForm);

    run.Data = std::make_unique<TFileForm>(&run.Host);
    // SignOn reaches the data through the global FileForm, so the global has to be the module just
    // built. If it is another one, the start ends with the exception, which quilprax shows.
    if (FileForm != run.Data.get())
        throw EDatabaseError(QStringLiteral("The practice data is open twice."));
    if (environment.Connection)
        run.Data->SetConnectionParams(*environment.Connection);
    run.Data->FileFormCreate();
    // A failed opening can be reported by this flag instead of an exception. No message is shown
    // here for it.
    if (run.Data->Aborted)
        return StartupEndedExitCode;

    CreateLocalisedForm(EmployeeLogonForm);
    if (!SignOn())
        return StartupEndedExitCode;

    NameClaimFolders();

    run.Main->InstallAppMessage();
    run.Main->showMaximized();
    run.Main->FormShow();
    // The main window and the data module are freed only after this call returns, so the loop may
    // use both throughout.
    return environment.MessageLoop ? environment.MessageLoop(*run.Main) : QApplication::exec();
}

} // namespace

// Builds the TRun first and frees it last. Both handlers end in StartupEndedExitCode, also when
// the exception came out of the message loop.
int quilprax(const TStartupEnvironment &environment)
{
    TRun run;
    try {
        return Run(environment, run);
    } catch (const EDatabaseError &error) {
        // The translation table may be what failed.
        ShowPlainMessage(error.Message(), mtError, mbOK);
    } catch (const std::exception &error) {
        ShowPlainMessage(QString::fromLocal8Bit(error.what()), mtError, mbOK);
    }
    return StartupEndedExitCode;
}
