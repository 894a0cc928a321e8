/*
 * Holds the data layer's program-wide state as plain globals, together with the display titles of
 * the tables and the keys that protect stored data. The globals start with neutral values while
 * the program loads, and ResetProgramValues puts the whole set back, passing the date format on to
 * the engine as well. The keys are not kept in globals: each call looks in the settings first and
 * falls back to a built-in value. Nothing here takes a lock, so code that changes a global while
 * another thread reads it must do its own synchronizing.
 */
#include "data/globals.h"

#include "data/engine/fielddef.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace {

// Gives the program's folder with forward slashes and a closing slash, so a file name can be
// appended directly; empty while no application object exists.
QString ProgramFolderStart()
{
    // Before the application object exists there is no program path to read.
    if (!QCoreApplication::instance())
        return {};
    QString folder = QDir::fromNativeSeparators(QCoreApplication::applicationDirPath());
    // Only a root folder already ends in a slash: "C:/App" becomes "C:/App/", while "C:/" stays as
    // it is.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Reads the setting afresh on each call, so a changed value counts from the next call on, while a
// result a caller has kept stays the old one.
QByteArray SettingOr(const char *key, const QByteArray &builtIn)
{
    const QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    const QByteArray value = settings.value(QLatin1String(key)).toByteArray();
    // A missing setting and one stored empty look the same here, so a key cannot be switched off
    // by blanking its setting.
    return value.isEmpty() ? builtIn : value;
}

} // namespace

// These initial values are repeated in ResetProgramValues; a global added or changed here needs
// the same there. Initializers of globals in other source files must not read them, since the
// order between files is not fixed.
QString DataRoot;
QString PracticeName = QStringLiteral("data");
// Stays empty until ResetProgramValues runs, because no application object exists yet when globals
// are initialized.
QString ProgramFolder;
QString TableExt;
QString IndexExt;
QString MemoExt;
bool IpAddrGiven = false;
QString IpDataRoot;
bool ClientServerMode = false;
bool LocalServerMode = false;
bool FormSetupMode = false;
bool DemoMode = false;
bool DentalMode = false;
bool MultiUseMode = false;
bool LinuxMode = false;
bool TerminalServerMode = false;
bool LanguageFixed = false;
QString LanguageName;
bool VisionPractice = false;
bool ChiroPractice = false;
bool EnterAsTab = false;
// A moment taken once at load, not a running clock; it moves only when something assigns it.
QDateTime SystemDate = QDateTime::currentDateTime();
bool DrugInteractionsEnabled = true;
bool AutoFillOff = false;
QString CurrentEmployee;
QString CurrentLocation;
QString DefaultProvider;
QString ShortDateFormat = QStringLiteral("MM/dd/yyyy");
QString ClaimFolder;
QString ClaimOutgoingFolder;
QString ClaimSentFolder;
QString ClaimIncomingFolder;
QString ClaimErrorReportFolder;
QString ClaimRemittanceFolder;

// The position is the table number, so the empty first entry must stay and the order must match
// the table numbers: entry 4 is "Patients", entry 23 "Patient Images". An entry inserted midway
// would shift every later title.
const QStringList TableTitles = {
    QString(),
    QStringLiteral("Practice Information"),
    QStringLiteral("Employees"),
    QStringLiteral("Provider ID's"),
    QStringLiteral("Patients"),
    QStringLiteral("Fee Schedule"),
    QStringLiteral("Fee Schedule Detail"),
    QStringLiteral("Scheduler Appointments"),
    QStringLiteral("Scheduler Locks"),
    QStringLiteral("Tasks"),
    QStringLiteral("Billing Codes"),
    QStringLiteral("Billings"),
    QStringLiteral("Billing Item Detail"),
    QStringLiteral("Report Options"),
    QStringLiteral("Report Data"),
    QStringLiteral("Custom Fields"),
    QStringLiteral("Contacts"),
    QStringLiteral("Recall"),
    QStringLiteral("Memos"),
    QStringLiteral("Estimates"),
    QStringLiteral("Estimate Detail"),
    QStringLiteral("Diagnosis Codes"),
    QStringLiteral("Product Categories"),
    QStringLiteral("Patient Images"),
    QStringLiteral("Billing History"),
    QStringLiteral("Audit Files"),
    QStringLiteral("Exam Files"),
    QStringLiteral("Mail"),
    QStringLiteral("Authorization Numbers"),
    QStringLiteral("Notes History"),
    QStringLiteral("Lookup Fields"),
    QStringLiteral("UB92 Data"),
    QStringLiteral("Medical Record"),
    QStringLiteral("Problem List"),
    QStringLiteral("Patient Visits"),
    QStringLiteral("Anticipatory Guidance"),
    QStringLiteral("Systems Detail"),
    QStringLiteral("Immunizations"),
    QStringLiteral("Medications"),
    QStringLiteral("User Locks"),
    QStringLiteral("Relationships"),
    QStringLiteral("Labs"),
    QStringLiteral("Archive"),
    QStringLiteral("Lab Connection"),
    QStringLiteral("Billing Archive"),
    QStringLiteral("Transaction Archive"),
    QStringLiteral("Deposits"),
    QStringLiteral("Documents"),
    QStringLiteral("Batches"),
    QStringLiteral("RegisteredModules"),
    QStringLiteral("Report Profile"),
    QStringLiteral("Report Group"),
    QStringLiteral("Lab Panel"),
    QStringLiteral("EMR Button Defs"),
    QStringLiteral("Wait List"),
    QStringLiteral("Imm Lookup"),
    QStringLiteral("Imm Schedule"),
    QStringLiteral("System Lookup"),
    QStringLiteral("Exam Lookup"),
    QStringLiteral("Adjustment Lookup"),
    QStringLiteral("Credit Card Transaction"),
};

QByteArray DataTablePassword()
{
    // Sixteen printable characters; the same for every practice on this installation.
    static const QByteArray builtIn = QByteArrayLiteral("k7#Vq2!mR9x@Lp4Z");
    return SettingOr("Security/DataTablePassword", builtIn);
}

QByteArray TranslationTablePassword()
{
    // Fifteen printable characters followed by two control bytes.
    static const QByteArray builtIn = QByteArrayLiteral("Hw5&nT8^cY3*fB6\x07\x1b");
    return SettingOr("Security/TranslationTablePassword", builtIn);
}

QString EncounterSignConstant()
{
    // Eight printable characters, fixed for the life of the practice's signed records.
    static const QByteArray builtIn = QByteArrayLiteral("Vx3#Qm8d");
    // The bytes are read as UTF-8, so a setting with characters outside ASCII must be stored in
    // that encoding to give the same text.
    return QString::fromUtf8(SettingOr("Security/EncounterSignConstant", builtIn));
}

// Also discards what start-up and sign-on have stored, such as the data folder and the current
// employee, so those must be set again afterwards.
void ResetProgramValues()
{
    DataRoot.clear();
    ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    // The engine's date texts follow the program's format.
    SetDateTextFormat(ShortDateFormat);
    PracticeName = QStringLiteral("data");
    // Needs the application object to exist already; called earlier, this leaves the folder empty.
    ProgramFolder = ProgramFolderStart();
    TableExt.clear();
    IndexExt.clear();
    MemoExt.clear();
    IpAddrGiven = false;
    IpDataRoot.clear();
    ClientServerMode = false;
    LocalServerMode = false;
    FormSetupMode = false;
    DemoMode = false;
    DentalMode = false;
    MultiUseMode = false;
    LinuxMode = false;
    TerminalServerMode = false;
    LanguageFixed = false;
    LanguageName.clear();
    VisionPractice = false;
    ChiroPractice = false;
    EnterAsTab = false;
    SystemDate = QDateTime::currentDateTime();
    DrugInteractionsEnabled = true;
    AutoFillOff = false;
    CurrentEmployee.clear();
    CurrentLocation.clear();
    DefaultProvider.clear();
    ClaimFolder.clear();
    ClaimOutgoingFolder.clear();
    ClaimSentFolder.clear();
    ClaimIncomingFolder.clear();
    ClaimErrorReportFolder.clear();
    ClaimRemittanceFolder.clear();
}
