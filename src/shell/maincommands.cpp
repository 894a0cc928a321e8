/*
 * Keeps the main window's commands in one constant table, builds the menus and toolbar from it and
 * runs what is chosen. Apart from the ten custom programs, a menu click, a toolbar click or a
 * RunCommand call ends in Run. Run applies the sign-on rule and the rights, then calls the row's
 * handler; a row without one uses an action registered under its name, or else a window number.
 * Handlers that can be replaced from outside call RunRegisteredAction, which depends on Run having
 * set m_runningCommand.
 */
#include "shell/maincommands.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/clearance.h"
#include "framework/confirmpasswordform.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/standinform.h"
#include "framework/systemroutines.h"
#include "shell/employeelist.h"
#include "shell/employeelogonform.h"
#include "shell/logonform.h"
#include "shell/maintenancecommands.h"
#include "shell/mainform.h"
#include "shell/programform.h"
#include "shell/securityform.h"
#include "shell/standingforms.h"
#include "shell/systemdateform.h"

#include <QAction>
#include <QHash>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

namespace {

// -1 marks an unused place. With all three unused, Cleared stops at once and the command needs no
// right.
constexpr std::array<int, 3> NoRight{-1, -1, -1};
// Packs the feature numbers from the front and fills the rest with -1: Right(19, 39) becomes {19,
// 39, -1}. They must stay at the front, because Cleared stops at the first negative number and
// would not see one placed behind it. Where several are given, the employee needs all of them.
constexpr std::array<int, 3> Right(int a, int b = -1, int c = -1)
{
    return {a, b, c};
}

using enum TRightCheck;
using enum TSignOnRule;

// One pull-down menu or submenu. A Parent must be the Name of another row, because CreateCommands
// looks it up by that text and relies on finding it.
struct TMenuDef
{
    // Becomes the object name of the menu and of its action, and is the text that a command's Menu
    // field has to match.
    const char *Name;
    const char *Parent; // nullptr for the menu bar
    const char *Caption;
    // Hides the menu's entry when it is built. Its items are created all the same, so RunCommand
    // can still run them by name.
    bool Hidden;
};

// In the order of the menu bar; a submenu takes its place among its menu's items where
// its first item comes in the command table.
constexpr TMenuDef MenuDefs[] = {
    {"MenuFile", nullptr, "&File", false},
    {"MenuEdit", nullptr, "&Edit", false},
    {"MenuLists", nullptr, "&Lists", false},
    {"MenuActivities", nullptr, "&Activities", false},
    {"MenuRemindersSub", "MenuActivities", "&Reminders", true},
    {"MenuElectronicClaims", "MenuActivities", "Electronic Claims", false},
    {"MenuReports", nullptr, "&Reports", false},
    {"MenuInventory", "MenuReports", "In&ventory", true},
    {"MenuReportLists", "MenuReports", "&Lists", false},
    {"MenuLabels", "MenuReports", "&Labels", false},
    {"MenuGraph", nullptr, "&Graph", true},
    {"MenuHIPAA", nullptr, "&HIPAA", false},
    {"MenuPrograms", nullptr, "&Programs", false},
    {"MenuUtilities", nullptr, "&Utilities", false},
    {"MenuDataUtilities", "MenuUtilities", "&Data Utilities", false},
    {"MenuMiscellaneous", "MenuUtilities", "&Miscellaneous", false},
};

} // namespace

// A row gives, in order, the menu, object name, caption, shortcut, rights, how a refusal is
// handled, whether it starts hidden, the sign-on rule, the toolbar button, its hint, a window
// number and a handler. Number 0 means no window. A row with neither number nor handler does
// nothing until an action is registered for it. Row order is menu order, since CreateCommands
// appends the items as it goes.
std::span<const TMainCommand> TMainForm::CommandTable()
{
    using F = TMainForm;
    // Must stay static: CreateCommands ties menu items and buttons to references into this array,
    // and they are used long after it returns. A row with a menu item needs a shortcut text, even
    // an empty one, because CreateCommands reads its first character to see whether there is one.
    static const TMainCommand table[] = {
        // File
        {"MenuFile", "MenuPracticeFile", "&Practice Information", "", Right(1), Message, false,
         Any, nullptr, nullptr, 30, nullptr},
        {"MenuFile", "MenuEmployees", "Providers and &Employees", "Ctrl+E", Right(2), Message,
         false, Always, "SpeedButtonEmployee", "Providers and Employees", 5,
         &F::MenuEmployeesClick},
        {"MenuFile", "MenuOpenPractice", "&Open Practice", "Ctrl+O", NoRight, None, true, Any,
         nullptr, nullptr, 0, &F::MenuOpenPracticeClick},
        {"MenuFile", "MenuProductCategories", "Product &Categories", "", Right(3), Message, true,
         Any, nullptr, nullptr, 0, nullptr},
        {"MenuFile", "MenuDefaultPatient", "&Default Patient Settings", "", Right(6), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuFile", "MenuSystemDate", "De&fault System Date", "", Right(SystemDateFeature),
         Message, false, Any, nullptr, nullptr, 0, &F::MenuSystemDateClick},
        {"MenuFile", "MenuPreferences", "&System Preferences...", "", NoRight, None, false, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuFile", "MenuVoiceCommands", "&Voice Commands...", "", NoRight, None, true, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuFile", "MenuLogOff", "&Log Off", "", NoRight, None, true, Any, "SpeedButtonLogOff",
         "Temporary Log Off", 0, &F::MenuLogOffClick},
        {"MenuFile", "MenuExit", "E&xit", "", NoRight, None, false, Any, nullptr, nullptr, 0,
         &F::MenuExitClick},
        // Edit
        {"MenuEdit", "MenuCut", "Cu&t", "Ctrl+X", NoRight, None, false, Any, "SpeedButtonCut",
         "Cut", 0, &F::EditCutClick},
        {"MenuEdit", "MenuCopy", "&Copy", "Ctrl+C", NoRight, None, false, Any,
         "SpeedButtonCopy", "Copy", 0, &F::EditCopyClick},
        {"MenuEdit", "MenuPaste", "&Paste", "Ctrl+V", NoRight, None, false, Any,
         "SpeedButtonPaste", "Paste", 0, &F::EditPasteClick},
        // Lists
        {"MenuLists", "MenuPatients", "&Patients", "Ctrl+P", Right(6), Silent, false, MenuOnly,
         "SpeedButtonPatient", "Patients", 0, nullptr},
        {"MenuLists", "MenuGuarantors", "&Guarantors", "Ctrl+G", Right(7), Message, false,
         Always, nullptr, nullptr, 8, nullptr},
        {"MenuLists", "MenuInsuranceCompanies", "&Insurance Companies", "Ctrl+I", Right(7),
         Message, false, Always, nullptr, nullptr, 8, nullptr},
        {"MenuLists", "MenuAddresses", "&Addresses", "Ctrl+R", Right(7), Message, false, Always,
         "SpeedButtonAddress", "Names and Addresses", 8, nullptr},
        {"MenuLists", "MenuBillingCodes", "&Billing Codes", "Ctrl+B", Right(8), Message, false,
         Any, "SpeedButtonCode", "Billing Codes", 0, nullptr},
        {"MenuLists", "MenuDiagnosisCodes", "&Diagnosis Codes", "Ctrl+D", Right(9), Message,
         false, Any, "SpeedButtonDiagnosis", "Diagnosis Codes", 0, nullptr},
        {"MenuLists", "MenuTasks", "&Tasks", "Ctrl+K", Right(10), Message, false, Any,
         "SpeedButtonTask", "Tasks", 17, nullptr},
        {"MenuLists", "MenuMedications", "&Medications", "", NoRight, None, true, Any, nullptr,
         nullptr, 0, nullptr},
        {"MenuLists", "MenuExamWordLists", "&Exam Word Lists", "", Right(79), Message, true, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuLists", "MenuClaimBatchList", "&Claim Batch List", "", Right(13), Message, false,
         Any, nullptr, nullptr, 0, nullptr},
        {"MenuLists", "MenuLabConnections", "&Lab Connections", "", Right(44), Message, false,
         Any, nullptr, nullptr, 0, nullptr},
        {"MenuLists", "MenuImmunizations", "Immunizations", "", Right(44), Message, false, Any,
         nullptr, nullptr, 0, nullptr},
        // Activities
        {"MenuActivities", "MenuTransactionEntry", "&Transaction Entry", "Ctrl+T", Right(13),
         Message, false, Any, "SpeedButtonBilling", "Transaction Entry", 91, nullptr},
        {"MenuActivities", "MenuBatchPayments", "&Batch Payments", "Ctrl+Y", Right(16), Message,
         true, Always, "SpeedButtonBatch", "Batch Payments", 0, nullptr},
        {"MenuActivities", "MenuCreditCard", "Cred&it Card Processing", "Ctrl+Z", Right(88),
         Message, true, Any, "SpeedButtonCC", "Credit Card Payment", 0,
         &F::MenuCreditCardClick},
        {"MenuActivities", "MenuBillManagement", "&Bill Management", "", Right(13), Message,
         true, Any, nullptr, nullptr, 0, nullptr},
        {"MenuActivities", "MenuEstimates", "&Estimates", "", NoRight, None, true, Any, nullptr,
         nullptr, 91, nullptr},
        {"MenuActivities", "MenuAppointments", "&Appointments", "Ctrl+Shift+A", Right(18),
         Message, false, Any, "SpeedButtonAppointment", "Appointments", 4,
         &F::MenuAppointmentsClick},
        {"MenuActivities", "MenuReminders", "&Reminders", "", Right(19), Message, false, Any,
         nullptr, nullptr, 72, nullptr},
        {"MenuRemindersSub", "MenuReminderFile", "&Reminder File", "Ctrl+Shift+R", Right(19),
         Message, false, Any, "SpeedButtonReminder", "Reminders", 72, nullptr},
        {"MenuRemindersSub", "MenuPrintReminders", "&Print Reminders", "", Right(19, 39),
         Message, false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuActivities", "MenuMemos", "&Memos", "", NoRight, None, false, Any, nullptr,
         nullptr, 0, nullptr},
        {"MenuRemindersSub", "MenuEmailReminders", "&E-mail Reminders", "", Right(19), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuActivities", "MenuMedicalRecords", "&Medical Records", "Ctrl+M", Right(54),
         Message, true, Any, "SpeedButtonCheckIn", "Check In List", 97, nullptr},
        {"MenuActivities", "MenuUnbilledVisits", "&Unbilled Visits", "Ctrl+U", Right(58),
         Message, true, Any, nullptr, nullptr, 0, nullptr},
        {"MenuActivities", "MenuApproveVisits", "Approve &Visits", "Ctrl+Shift+V", NoRight, None,
         true, Any, nullptr, nullptr, 0, &F::MenuApproveVisitsClick},
        {"MenuActivities", "MenuReviewLabs", "Revie&w Labs", "Ctrl+Shift+L", NoRight, None, true,
         Any, nullptr, nullptr, 0, &F::MenuReviewLabsClick},
        // Ctrl+O belongs to Open Practice, the first holder in menu order, so only it shows it.
        {"MenuActivities", "MenuManageOrders", "Manage &Orders", "", NoRight, None, true, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuActivities", "MenuPrintInsurance", "Print Insurance &Forms", "Ctrl+F", Right(20),
         Message, false, Any, nullptr, nullptr, 90, nullptr},
        {"MenuElectronicClaims", "MenuCreateClaims", "Create Electronic &Claims", "",
         Right(21, 20), Message, false, Any, nullptr, nullptr, 90, nullptr},
        {"MenuElectronicClaims", "MenuPostRemittance", "Post Electronic &Remittance File", "",
         NoRight, None, false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuElectronicClaims", "MenuSendReceive", "Send/Receive Files", "", NoRight, None,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuElectronicClaims", "MenuManageModules", "Manage Direct Claims Modules...", "",
         NoRight, None, false, Any, nullptr, nullptr, 0,
         nullptr},
        {"MenuActivities", "MenuFinanceCharges", "&Generate Finance Charges", "", Right(22),
         Message, true, Any, nullptr, nullptr, 0, nullptr},
        {"MenuActivities", "MenuContractPayments", "Generate Contract &Payments", "", Right(23),
         Message, true, Any, nullptr, nullptr, 0, nullptr},
        {"MenuActivities", "MenuStatements", "Print &Statements", "Ctrl+S", Right(24), Message,
         false, Any, nullptr, nullptr, 58, nullptr},
        {"MenuActivities", "MenuAdjustFees", "A&djust Fee Schedule", "", Right(25), Message,
         true, Any, nullptr, nullptr, 0, nullptr},
        {"MenuActivities", "MenuReceiveInventory", "Receive I&nventory", "", Right(26), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        // Reports
        {"MenuReports", "MenuDaySheet", "&Day Sheet", "Ctrl+Shift+J", Right(28), Message, false,
         Any, nullptr, nullptr, 26, nullptr},
        {"MenuReports", "MenuBankDeposit", "&Bank Deposit Sheet", "", Right(29), Message, true,
         Any, nullptr, nullptr, 0, nullptr},
        {"MenuReports", "MenuJournal", "Transaction &Journal", "Ctrl+J", Right(30), Message,
         false, Any, nullptr, nullptr, 26, nullptr},
        {"MenuReports", "MenuLedger", "Patient &Ledger", "Ctrl+L", Right(32), Message, false,
         Any, nullptr, nullptr, 58, nullptr},
        {"MenuReports", "MenuPracticeAnalysis", "&Practice Analysis", "", Right(31), Message,
         false, Any, nullptr, nullptr, 26, nullptr},
        {"MenuReports", "MenuComparativeAnalysis", "Co&mparative Analysis", "", Right(31),
         Message, false, Any, nullptr, nullptr, 26, nullptr},
        {"MenuReports", "MenuProductionSummary", "Production Summar&y", "", Right(31), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuReports", "MenuPatientAging", "Patient &Aging", "", Right(33), Message, false, Any,
         nullptr, nullptr, 54, nullptr},
        {"MenuReports", "MenuInsuranceAging", "&Insurance Aging", "", Right(34), Message, false,
         Any, nullptr, nullptr, 54, nullptr},
        {"MenuReports", "MenuInsurancePayments", "I&nsurance Payment Analysis", "", Right(35),
         Message, true, Any, nullptr, nullptr, 26, nullptr},
        {"MenuInventory", "MenuItemList", "&Item List", "", Right(36), Message, false, Any,
         nullptr, nullptr, 78, nullptr},
        {"MenuInventory", "MenuReorderReport", "&Reorder Report", "", Right(36), Message, false,
         Any, nullptr, nullptr, 78, nullptr},
        {"MenuInventory", "MenuCostOfGoods", "&Cost of Goods Sold", "", Right(36), Message,
         false, Any, nullptr, nullptr, 26, nullptr},
        // The audit log follows "Print Custom Reports".
        {"MenuReports", "MenuAuditLog", "A&udit Log", "", Right(39), Message, true, Any, nullptr,
         nullptr, 0, nullptr},
        {"MenuReports", "MenuSQLQueries", "SQL &Queries", "", Right(80), Message, true, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListPatients", "&Patients", "", Right(39), Message, false, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListGuarantors", "&Guarantors", "", Right(39), Message, false,
         Always, nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListInsurance", "&Insurance Companies", "", Right(39), Message,
         false, Always, nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListCompanies", "&Other Companies", "", Right(39), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListContacts", "&Contacts", "", Right(39), Message, false, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListProcedures", "P&rocedure Codes", "", Right(39), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListDiagnosis", "&Diagnosis Codes", "", Right(39), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListBillingCodes", "&Billing Codes", "", Right(39), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuReportLists", "MenuListFeeSchedules", "&Fee Schedules", "", Right(8), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuLabels", "MenuLabelPatients", "&Patients", "", Right(39), Message, false, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuLabels", "MenuLabelGuarantors", "&Guarantors", "", Right(39), Message, false, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuLabels", "MenuLabelInsurance", "&Insurance Companies", "", Right(39), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuLabels", "MenuLabelContacts", "&Contacts", "", Right(39), Message, false, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuReports", "MenuDesignReports", "Design &Custom Reports", "", Right(37), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuReports", "MenuDesignForms", "Design Statements and Insurance &Forms", "",
         Right(38), Message, false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuReports", "MenuPrintCustomReports", "Print Custom &Reports", "", Right(39),
         Message, false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuReports", "MenuReportGroup", "Print Report &Group...", "", Right(27), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        // Graph
        {"MenuGraph", "MenuGraphAnalysis", "&Practice Analysis", "", Right(41), Message, false,
         Any, nullptr, nullptr, 26, nullptr},
        {"MenuGraph", "MenuGraphBilling", "&Billing by Employee", "", Right(42), Message, false,
         Any, "SpeedButtonGraph", "Graph billing by employee", 26, nullptr},
        {"MenuGraph", "MenuGraphReceipts", "&Receipts by Employee", "", Right(43), Message,
         false, Any, nullptr, nullptr, 26, nullptr},
        // HIPAA
        // Checks feature 4 itself, after the employee check.
        {"MenuHIPAA", "MenuPasswords", "Passwords and &Security", "", NoRight, None, true, Any,
         nullptr, nullptr, 0, &F::MenuPasswordsClick},
        {"MenuHIPAA", "MenuDataEncryption", "&Data Encryption", "", Right(82), Message, false,
         Any, nullptr, nullptr, 0, &F::MenuDataEncryptionClick},
        {"MenuHIPAA", "MenuRestrictedAccess", "&Patient Request for Restricted Access", "",
         Right(83), Message, false, Any, nullptr, nullptr, 0,
         nullptr},
        {"MenuHIPAA", "MenuAmendment", "Patient Request for &Amendment", "", Right(84), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuHIPAA", "MenuRecordRequest", "E&xternal Record Request", "", Right(85), Message,
         false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuHIPAA", "MenuAccessLog", "Patient Access &Log", "", Right(86), Message, false, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuHIPAA", "MenuHipaaForms", "Print HIPAA &Forms", "", Right(87), Message, false, Any,
         nullptr, nullptr, 0, nullptr},
        // Programs: the ten program items are made by CreateCommands.
        {"MenuPrograms", "MenuSetupPrograms", "&Setup Custom Programs", "",
         Right(CustomProgramsFeature), Message, false, Any, nullptr, nullptr, 0,
         &F::MenuSetupProgramsClick},
        // Utilities
        {"MenuUtilities", "MenuBackup", "&Backup Data Files", "", Right(BackupFeature), Message,
         false, Any, "SpeedButtonBackup", "Back up data files", 0, &F::MenuBackupClick},
        {"MenuUtilities", "MenuRestore", "&Restore Data Files", "", Right(45), Message, false,
         Any, nullptr, nullptr, 0, &F::MenuRestoreClick},
        {"MenuUtilities", "MenuAddNewForms", "&Add New Forms", "", Right(44), Message, false,
         Any, nullptr, nullptr, 0, &F::MenuAddNewFormsClick},
        {"MenuUtilities", "MenuRebuildIndexes", "Rebuild &Indexes", "", Right(44), Message,
         false, Any, nullptr, nullptr, 0, &F::MenuRebuildIndexesClick},
        {"MenuUtilities", "MenuRebuildData", "Rebuild &Data", "", Right(44), Message, false, Any,
         nullptr, nullptr, 0, &F::MenuRebuildDataClick},
        {"MenuUtilities", "MenuPackData", "&Pack Data", "", Right(44), Message, false, Any,
         nullptr, nullptr, 0, &F::MenuPackDataClick},
        {"MenuUtilities", "MenuResetBalances", "R&eset Balances", "", Right(44), Message, false,
         Any, nullptr, nullptr, 0, nullptr},
        {"MenuUtilities", "MenuSynchronization", "Laptop Synchroni&zation...", "",
         Right(44, 50, 51), Message, true, Any, nullptr, nullptr, 0,
         nullptr},
        {"MenuUtilities", "MenuQuickBooks", "Post to &QuickBooks...", "", Right(44), Message,
         true, Any, nullptr, nullptr, 64, nullptr},
        {"MenuUtilities", "MenuImportLabs", "Import &Labs", "", Right(44), Message, true, Any,
         nullptr, nullptr, 0, nullptr},
        {"MenuDataUtilities", "MenuArchiveBillings", "Arc&hive Billings/Purge Appointments", "",
         Right(44), Message, false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuDataUtilities", "MenuArchiveEncounters", "Ar&chive Signed Encounters", "",
         Right(44), Message, true, Any, nullptr, nullptr, 0,
         nullptr},
        {"MenuDataUtilities", "MenuExportEncounters", "Expor&t Patient Encounters", "",
         Right(44), Message, true, Any, nullptr, nullptr, 0,
         nullptr},
        {"MenuDataUtilities", "MenuImportText", "I&mport Delimited Text...", "", Right(50),
         Message, false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuDataUtilities", "MenuExportText", "E&xport Delimited Text...", "", Right(51),
         Message, true, Any, nullptr, nullptr, 0, nullptr},
        {"MenuDataUtilities", "MenuExportPatients", "Export Combined &Patient Records...", "",
         Right(44), Message, true, Any, nullptr, nullptr, 0,
         nullptr},
        {"MenuDataUtilities", "MenuExportAppointments", "Export Complete &Appointment Records...",
         "", Right(44), Message, true, Any, nullptr, nullptr, 0, nullptr},
        {"MenuMiscellaneous", "MenuAddMedications", "Add &New Medications", "", Right(44),
         Message, false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuMiscellaneous", "MenuUpdateImmunizations", "Update Immunizations", "", NoRight,
         None, false, Any, nullptr, nullptr, 0, &F::MenuUpdateImmunizationsClick},
        {"MenuMiscellaneous", "MenuUpdateAdjustmentCodes", "Update Adjustment Reason Codes", "",
         Right(44), Message, false, Any, nullptr, nullptr, 0,
         nullptr},
        {"MenuMiscellaneous", "MenuLanguageTranslation", "Lang&uage Translation", "",
         Right(LanguageTranslationFeature), Message, false, Any, nullptr, nullptr, 0, nullptr},
        {"MenuUtilities", "MenuDisplayVersion", "Display &Version", "", NoRight, None, false, Any,
         nullptr, nullptr, 50, nullptr},
        // Toolbar only
        {nullptr, nullptr, nullptr, "", NoRight, None, false, Any, "SpeedButtonCalculator",
         "Calculator", 0, &F::SpeedButtonCalculatorClick},
        {nullptr, nullptr, nullptr, "", NoRight, None, false, Any, "SpeedButtonHelp", "Help", 0, &F::SpeedButtonHelpClick},
        {nullptr, nullptr, nullptr, "", NoRight, None, true, Any, "SpeedButtonEmail",
         "Send E-mail", 0, nullptr},
    };
    return table;
}

// The texts are translated with the rest of the window by its set-up, once the language
// table is open.
void TMainForm::CreateCommands()
{
    // All menus are made before any submenu is attached, so a parent is found whatever the order
    // of MenuDefs. Menus without a Parent go straight to the bar; the others wait for
    // placeSubmenus.
    QHash<QString, QMenu *> menus;
    for (const TMenuDef &def : MenuDefs) {
        QMenu *menu = new QMenu(QLatin1String(def.Caption), this);
        menu->setObjectName(QLatin1String(def.Name));
        menu->menuAction()->setObjectName(QLatin1String(def.Name));
        // A menu's entry in the bar or in its parent is its action, so that is what has to be
        // hidden; the QMenu itself is just the popup.
        menu->menuAction()->setVisible(!def.Hidden);
        menus.insert(QLatin1String(def.Name), menu);
        if (!def.Parent)
            MainMenu1->addMenu(menu);
    }
    QSet<QString> placed;
    // Attaches a submenu to its parent the first time a command names it; top-level menus and
    // submenus already in place are passed over. MenuItemList is the first row under
    // MenuInventory, so that submenu lands between MenuInsurancePayments and MenuAuditLog, its
    // neighbours in MenuReports. A submenu that no command names would not be attached at all.
    const auto placeSubmenus = [&](const QString &menuName) {
        for (const TMenuDef &def : MenuDefs) {
            if (def.Parent && menuName == QLatin1String(def.Name)
                && !placed.contains(menuName)) {
                placed.insert(menuName);
                menus.value(QLatin1String(def.Parent))->addMenu(menus.value(menuName));
            }
        }
    };

    const std::span<const TMainCommand> table = CommandTable();
    for (const TMainCommand &command : table) {
        if (command.Name) {
            // Comes before the item is added, while the parent menu holds just the items of
            // earlier rows; that fixes the submenu's position.
            placeSubmenus(QLatin1String(command.Menu));
            QMenu *menu = menus.value(QLatin1String(command.Menu));
            QAction *action = menu->addAction(QLatin1String(command.Caption));
            action->setObjectName(QLatin1String(command.Name));
            if (*command.Shortcut)
                action->setShortcut(QKeySequence(QLatin1String(command.Shortcut)));
            action->setVisible(!command.Hidden);
            // The captured reference leads to the row in the static table, not to something local
            // to the loop, so it is still good when the item is chosen. The true tells Run that
            // the call came from the menu, which the MenuOnly rule asks about.
            connect(action, &QAction::triggered, this, [this, &command] { Run(command, true); });
        }
        // Independent of the menu part: a row may have an item, a button or both, and both then
        // run the same row.
        if (command.Button) {
            auto *button = new QToolButton(Panel1);
            button->setObjectName(QLatin1String(command.Button));
            button->setToolTip(QLatin1String(command.Hint));
            button->setAutoRaise(true);
            button->setFixedSize(26, 26);
            // A button that takes no focus leaves it in the text box being edited, which is where
            // EditCutClick, EditCopyClick and EditPasteClick look for their target.
            button->setFocusPolicy(Qt::NoFocus);
            button->setVisible(!command.Hidden);
            // Passes false, so one row can act differently here: under MenuOnly an open sign-on
            // window blocks the item MenuPatients but not the button SpeedButtonPatient.
            connect(button, &QToolButton::clicked, this, [this, &command] {
                Run(command, false);
            });
        }
    }

    // The ten custom programs come before the set-up item.
    QMenu *programs = menus.value(QStringLiteral("MenuPrograms"));
    // The table gives this menu one item, so the first action is the set-up item. It must be
    // fetched before the programs are inserted in front of it. If it were null, insertAction would
    // append instead.
    QAction *setup = programs->actions().value(0);
    for (int n = 1; n <= 10; ++n) {
        // The ampersand marks the access key. Programs 1 to 9 use their digit and the tenth uses
        // 0, because "Program &10" would share the key 1 with the first.
        const QString caption = n < 10 ? QStringLiteral("Program &%1").arg(n)
                                       : QStringLiteral("Program 1&0");
        auto *action = new QAction(caption, programs);
        action->setObjectName(QStringLiteral("MenuProgram%1").arg(n));
        action->setVisible(false);
        programs->insertAction(setup, action);
        // The number is captured by value, since the loop variable is gone when the item is
        // chosen. These items go straight to MenuProgramClick and not through Run, so
        // m_runningCommand is not set for them.
        connect(action, &QAction::triggered, this, [this, n] { MenuProgramClick(n); });
        // Appended in number order, so program n sits at index n - 1, as RunCommand expects.
        m_programItems << action;
    }
    programs->insertSeparator(setup);

    // With no language name there is no translation to edit, so the item is hidden. It still
    // exists and can be found by its name.
    if (!LanguageName.isEmpty())
        return;
    if (QAction *language = MenuItem(QStringLiteral("MenuLanguageTranslation")))
        language->setVisible(false);
}

namespace {

// Keeps the map inside a function so that it is built on first use, even if another source file
// registers an action while static objects are still being set up.
QHash<QString, TCommandAction> &CommandActions()
{
    static QHash<QString, TCommandAction> actions;
    return actions;
}

} // namespace

// The name must be the one RunRegisteredAction looks up: the menu item's, or the button's for a
// toolbar-only row. A second registration under the same name replaces the first. Names are not
// compared with the table, so a misspelt one is stored but no command finds it.
void RegisterCommandAction(const QString &menuItemName, TCommandAction action)
{
    CommandActions().insert(menuItemName, std::move(action));
}

// Uses the button's name because this command has no menu item. Going through RunCommand applies
// the same checks as a click; without a main window nothing happens.
void RunMainEmailCommand()
{
    if (MainForm)
        MainForm->RunCommand(QStringLiteral("SpeedButtonEmail"));
}

// Qt calls a widget visible only if its parents are shown as well, so this is false while the main
// window is hidden, not just when the button is. The table creates this button hidden, so it stays
// false until other code shows the button.
bool MainEmailCommandShown()
{
    const QWidget *button =
        MainForm ? MainForm->findChild<QWidget *>(QStringLiteral("SpeedButtonEmail")) : nullptr;
    return button && button->isVisible();
}

// Drops the registrations of all callers. Commands then fall back to what their handler does alone
// or to their window number, and rows with neither do nothing.
void ResetCommandActions()
{
    CommandActions().clear();
}

// Hands out a copy. For a name without a registration it is an empty action, which the caller must
// test before calling.
TCommandAction RegisteredCommandAction(const QString &menuItemName)
{
    return CommandActions().value(menuItemName);
}

namespace {

// Whether the signed-on employee holds every feature the command asks; a refusal is shown
// or not as the command says.
bool Cleared(const TMainCommand &command)
{
    // Ends at the first refusal, so later features are not asked and cannot add a second message.
    // For {21, 20, -1} it checks 21, then 20, then leaves at the -1 with the command cleared.
    for (int feature : command.Rights) {
        if (feature < 0)
            break;
        if (command.Check == Silent ? !HasClearance(feature) : !CheckClearance(feature))
            return false;
    }
    return true;
}

} // namespace

// The result says whether an action is registered, not whether it ran: a refusal for want of a
// right still gives true. False therefore tells the caller that nothing is registered here. Unlike
// Run, this sets no running command and catches no exceptions, so an error in the action reaches
// the caller.
bool RunCommandAction(const QString &menuItemName)
{
    // A copy, so the action stays alive while it runs even if it replaces or clears the
    // registrations.
    const TCommandAction action = CommandActions().value(menuItemName);
    if (!action)
        return false;
    // A window that offers the command runs it past the menu: its rights hold all the same.
    if (TMainForm::CommandCleared(menuItemName))
        action();
    return true;
}

// Takes the name of a menu item or of a button and answers from the first row that matches. A name
// found in no row has no rights attached and counts as cleared; the ten custom programs fall under
// this. It is not a silent question: unless the row says Silent, a refusal is reported just as for
// a click.
bool TMainForm::CommandCleared(const QString &objectName)
{
    for (const TMainCommand &command : CommandTable()) {
        // A toolbar-only row has no Name, and other rows have no Button. A null pointer would
        // compare equal to an empty name, so it is ruled out first.
        if ((command.Name && objectName == QLatin1String(command.Name))
            || (command.Button && objectName == QLatin1String(command.Button)))
            return Cleared(command);
    }
    return true;
}

// True means that the name was known, not that the command did its work, since Run may still have
// turned it down. The ten custom programs are not in the table and are looked up after it.
bool TMainForm::RunCommand(const QString &objectName)
{
    for (const TMainCommand &command : CommandTable()) {
        if ((command.Name && objectName == QLatin1String(command.Name))
            || (command.Button && objectName == QLatin1String(command.Button))) {
            // The kind of name decides how the call counts: "MenuPatients" is a menu choice and
            // "SpeedButtonPatient" a toolbar click, which matters under the MenuOnly rule.
            Run(command, command.Name && objectName == QLatin1String(command.Name));
            return true;
        }
    }
    for (int n = 1; n <= m_programItems.size(); ++n) {
        if (objectName == m_programItems.at(n - 1)->objectName()) {
            MenuProgramClick(n);
            return true;
        }
    }
    return false;
}

// The common path for menu items, buttons and RunCommand. The sign-on rule comes before the
// rights, so a command held back by the open sign-on window ends without a message about rights.
// Always holds it back from the menu and the toolbar, MenuOnly just from the menu, and Any from
// neither.
void TMainForm::Run(const TMainCommand &command, bool fromMenu)
{
    if ((command.SignOn == Always || (command.SignOn == MenuOnly && fromMenu))
        && SignOnShowing())
        return;
    if (!Cleared(command))
        return;
    // A command may run another one from inside its window.
    const TMainCommand *outer = m_runningCommand;
    // Must be set before the handler runs, because RunRegisteredAction takes its key from here.
    m_runningCommand = &command;
    // Puts the previous command back on every way out, an exception included. If one command runs
    // a second from its window, the first finds its own key again once the second returns; after
    // the outermost command the pointer has its earlier value, null when nothing was running.
    const auto restore = qScopeGuard([this, outer] { m_runningCommand = outer; });
    try {
        // A handler takes over completely: the registered action and the window number are not
        // tried for it. A handler that wants them must ask itself, as MenuAppointmentsClick does
        // with window 4.
        if (command.Handler) {
            (this->*command.Handler)();
        } else if (!RunRegisteredAction() && command.Registry) {
            // Reached when no action is registered and the row has a number other than 0, so a
            // registered action takes the place of the numbered window.
            OpenRegistered(command.Registry);
        }
    } catch (const EAbort &) {
        // an abort inside a window has been reported where it happened
    } catch (const EDatabaseError &error) {
        // The error ends in a message and the main window keeps running. Exceptions of other types
        // than these two are not caught here.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Runs the action registered for the command in progress and tells whether there was one; handlers
// take false as the sign to go on with their own window. The menu name comes before the button
// name, so a click on SpeedButtonPatient still looks up "MenuPatients", while the calculator
// button is known as "SpeedButtonCalculator". With no command in progress the answer is false.
bool TMainForm::RunRegisteredAction()
{
    // A toolbar-only command is known by its button's name.
    const char *key = !m_runningCommand         ? nullptr
                      : m_runningCommand->Name ? m_runningCommand->Name
                                               : m_runningCommand->Button;
    if (!key)
        return false;
    const TCommandAction action = CommandActions().value(QLatin1String(key));
    if (!action)
        return false;
    action();
    return true;
}

// Asks about EmployeeLogonForm, not about the TLogonForm that MenuLogOffClick creates. A form that
// was never made counts the same as a hidden one.
bool TMainForm::SignOnShowing() const
{
    return EmployeeLogonForm && EmployeeLogonForm->isVisible();
}

bool TMainForm::ChildWindowsOpen() const
{
    const QList<QMdiSubWindow *> children = MdiArea->subWindowList();
    for (const QMdiSubWindow *child : children) {
        // Low windows do not count. With a Panel1 30 pixels high, for instance, a visible child
        // has to be more than 50 pixels high to be taken for an open form.
        if (child->isVisible() && child->height() > Panel1->height() + 20)
            return true;
    }
    return false;
}

// Has the window created if need be and then looks it up. If that yields no window, the call ends
// without effect.
void TMainForm::OpenRegistered(int number)
{
    EnsureRegisteredForm(number);
    QWidget *window = RegisteredForm(number);
    if (auto *standIn = qobject_cast<TStandInForm *>(window)) {
        standIn->FormSetup();
        return;
    }
    if (window) {
        window->show();
        // Showing a window that is already open would leave it behind the others.
        window->raise();
    }
}

void TMainForm::MenuEmployeesClick()
{
    if (RunRegisteredAction())
        return;
    // Run does not open the row's window number when there is a handler, so the 5 is repeated
    // here. The call has to leave EmployeeList filled; if it is still null, nothing opens.
    EnsureRegisteredForm(5);
    if (!EmployeeList)
        return;
    // Set before ShowModal, which returns only after the list has closed. MenuPasswordsClick uses
    // a list of its own, so this setting does not reach it.
    EmployeeList->EditOnAccept = true;
    EmployeeList->ShowModal();
}

void TMainForm::MenuOpenPracticeClick()
{
    if (ChildWindowsOpen()) {
        TranslatedMessageDlg(QStringLiteral("Please close all forms prior to performing this "
                                            "operation."),
                             mtError, mbOK);
        close();
        return;
    }
    // The practice list registers the selection.
    RunRegisteredAction();
}

void TMainForm::MenuLogOffClick()
{
    // Both are stopped before the sign-on window opens, so that the wait in front of it does not
    // count as idle time and start another log-off.
    IdleLogOff.Stop();
    LogOffTimer->stop();
    // The first of three ways that is available wins: a registered action, the ShowLogOnWindow
    // hook, or a newly created TLogonForm.
    if (!RunRegisteredAction()) {
        if (ShowLogOnWindow) {
            ShowLogOnWindow();
        } else {
            TLogonForm *logon = nullptr;
            CreateLocalisedForm(logon);
            // Filled in before ShowModal, which does not return while the form is up.
            logon->MaskEditLocation->setText(CurrentLocation);
            // The form is neither deleted nor used after this line, because after a sign-on
            // TLogonForm::done has already scheduled its deletion.
            logon->ShowModal();
        }
    }
    // Resume has to come before the question below, so that the timer restarts only if the idle
    // watch is running again.
    IdleLogOff.Resume();
    if (IdleLogOff.Running())
        LogOffTimer->start();
}

void TMainForm::MenuExitClick()
{
    close();
}

// Commands about employees mean nothing before the first one is set up.
static bool RefusedWithoutEmployees(const QString &message)
{
    // Each test protects the next: Employee is not touched without a FileForm, nor asked whether
    // it is empty while it is closed. A false result thus also promises the caller an existing
    // FileForm, which MenuPasswordsClick uses later without testing it.
    const bool none = !FileForm || !FileForm->Employee->Active() || FileForm->Employee->IsEmpty();
    if (none)
        TranslatedMessageDlg(message, mtError, mbOK);
    return none;
}

void TMainForm::MenuAppointmentsClick()
{
    // Asked before the registered action, so a scheduler registered from outside is held to the
    // same rule.
    if (RefusedWithoutEmployees(QStringLiteral("You must first set up at least one employee "
                                               "before accessing the scheduler.")))
        return;
    if (!RunRegisteredAction())
        OpenRegistered(4);
}

void TMainForm::MenuPasswordsClick()
{
    if (RefusedWithoutEmployees(QStringLiteral("You must first set up at least one employee "
                                               "before accessing passwords.")))
        return;
    if (!CheckClearance(4))
        return;
    if (RunRegisteredAction())
        return;
    // A list of its own rather than the shared EmployeeList, so hiding the edit buttons does not
    // change the window that MenuEmployeesClick opens.
    auto list = FreshLocalisedWindow<TEmployeeList>();
    list->HideEditButtons();
    const int result = list->ShowModal();
    // Done before the result is looked at, so the Employee table is left on this index after a
    // cancelled pick as well.
    FileForm->Employee->SetIndexName(QStringLiteral("EMPLOYEE"));
    // Releases the list before the security window opens. The result was copied out above because
    // the list cannot be asked afterwards.
    list.Reset();
    if (result != TEmployeeList::ResultPicked)
        return;
    // Created on first use and kept in the global pointer. Later calls reuse it, and
    // BitBtnSelectClick runs each time before it is shown.
    if (!SecurityForm)
        CreateLocalisedForm(SecurityForm);
    SecurityForm->BitBtnSelectClick(nullptr);
    SecurityForm->ShowModal();
    // Follows whichever way the security window was closed, since the result of ShowModal is not
    // looked at.
    SetSecurity();
}

// Shared by the four maintenance handlers below, which differ only in the title they pass. Open
// child windows stop the command before a registered action gets its turn, so such an action can
// count on this check having been made.
void TMainForm::MaintenanceRun(const QString &title)
{
    if (ChildWindowsOpen()) {
        TranslatedMessageDlg(QStringLiteral("Please close all forms prior to performing this "
                                            "operation."),
                             mtError, mbOK);
        return;
    }
    if (RunRegisteredAction())
        return;
    RunMaintenanceCommand(*this, title);
}

void TMainForm::MenuRebuildIndexesClick()
{
    MaintenanceRun(QStringLiteral("Rebuild Data Indexes"));
}

void TMainForm::MenuRebuildDataClick()
{
    MaintenanceRun(QStringLiteral("Rebuild Data Files"));
}

void TMainForm::MenuPackDataClick()
{
    MaintenanceRun(QStringLiteral("Pack Data"));
}

void TMainForm::MenuDataEncryptionClick()
{
    MaintenanceRun(QStringLiteral("Data Encryption"));
}

void TMainForm::MenuRestoreClick()
{
    // A restore replaces the files, so open windows do not stand in its way.
    if (RunRegisteredAction())
        return;
    // The number is given here because the table row has a handler and 0 as its number.
    OpenRegistered(95);
    // OpenRegistered returns nothing, so the window is looked up again and may be null. Setting
    // the title after the opening lets it replace one that the window gave itself on the way.
    if (QWidget *picker = RegisteredForm(95))
        picker->setWindowTitle(TranslateText(QStringLiteral("Restore Data File From Backup")));
}

void TMainForm::MenuCreditCardClick()
{
    // Stays empty when there is no FileForm or its Firm table is closed, so both cases end in the
    // same message as a blank setting. Trimming makes a field of spaces count as blank too.
    QString server;
    if (FileForm && FileForm->Firm->Active())
        server = FileForm->Firm->FieldByName(QStringLiteral("CC_SERVER")).AsString().trimmed();
    if (server.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("Credit card processing software not configured. "
                                            "Please set the server address in Practice Options"),
                             mtError, mbOK);
        return;
    }
    // Billing registers the card window.
    RunRegisteredAction();
}

void TMainForm::MenuAddNewFormsClick()
{
    // Any answer but OK, closing the box included, leaves the forms as they are.
    if (TranslatedMessageDlg(QStringLiteral("Add new forms from the Quillomar forms database?"),
                             mtConfirmation, mbOK | mbCancel)
        != mrOk)
        return;
    // Leaves before the closing message, so an update is not announced when nothing could be
    // loaded.
    if (!FileForm)
        return;
    FileForm->LoadDefaultReports();
    TranslatedMessageDlg(QStringLiteral("Your custom forms database has been updated."),
                         mtInformation, mbOK);
}

void TMainForm::MenuUpdateImmunizationsClick()
{
    if (!FileForm)
        return;
    // Unlike MenuAddNewFormsClick this asks for no confirmation. Both loads come before the
    // message, so a database error in either skips it and is reported by Run.
    FileForm->LoadDefaultImmunizations();
    RunLoadImmunizationSchedule();
    TranslatedMessageDlg(QStringLiteral("Immunization schedules andare now up to date."),
                         mtInformation, mbOK);
}

void TMainForm::MenuSetupProgramsClick()
{
    if (!RunRegisteredAction())
        OpenProgramForm();
    // Runs after the registered window as well as after the built-in one, so the program items
    // follow an edit made in either.
    SetProgramMenus();
}

void TMainForm::MenuSystemDateClick()
{
    // The built-in date window is the fallback; a registered action replaces it entirely.
    if (!RunRegisteredAction())
        OpenSystemDateForm();
}

void TMainForm::MenuProgramClick(int number)
{
    // The number runs from 1 to 10 and selects the field, so 3 reads PRG_FILE3. While the Firm
    // table is closed there is nothing to read and the choice is ignored.
    if (!FileForm || !FileForm->Firm->Active())
        return;
    const QString line =
        FileForm->Firm->FieldByName(QStringLiteral("PRG_FILE%1").arg(number)).AsString().trimmed();
    // Split as a command line is, but no shell ever sees it: the program and each argument
    // reach the new process apart, so nothing in the field can chain another command.
    QStringList parts = QProcess::splitCommand(line);
    // A blank field splits into an empty list, on which takeFirst must not be called.
    if (parts.isEmpty())
        return;
    // Quotes keep a path with spaces whole: "C:\My Tools\view.exe" /a gives that path as the
    // program and /a as the one argument. Without the quotes the split would fall at the space and
    // the program would be C:\My.
    const QString program = parts.takeFirst();
    StartProgram(program, parts);
}

// The signature PIN stands in front of the registered action: unless ConfirmSignaturePin returns
// true, the action is not even looked up.
void TMainForm::MenuApproveVisitsClick()
{
    // The claims library registers the approval list.
    if (ConfirmSignaturePin())
        RunRegisteredAction();
}

// Has the same body as MenuApproveVisitsClick. What opens is decided by m_runningCommand, here the
// row named "MenuReviewLabs".
void TMainForm::MenuReviewLabsClick()
{
    // The clinical library registers the lab review.
    if (ConfirmSignaturePin())
        RunRegisteredAction();
}

void TMainForm::MenuBackupClick()
{
    // ShowBackupWindow serves only while no action is registered for "MenuBackup".
    if (!RunRegisteredAction())
        ShowBackupWindow();
}

void TMainForm::EditCutClick()
{
    // Calls the slot by its name, so line edits, text editors and other widgets that have a cut
    // slot work without a cast to their class. For a widget without one invokeMethod returns false
    // and nothing is cut; with no focused widget there is nothing to call.
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, "cut");
}

void TMainForm::EditCopyClick()
{
    // Works through the slot name as EditCutClick does, so the focused widget decides what its
    // selection is.
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, "copy");
}

void TMainForm::EditPasteClick()
{
    // The text goes to the widget that has the focus at this moment; the toolbar button did not
    // take it away when clicked.
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, "paste");
}

void TMainForm::SpeedButtonCalculatorClick()
{
    if (RunRegisteredAction())
        return;
    // Created on first use and kept in CalcForm, so later clicks show the same window object
    // again.
    if (!CalcForm)
        CreateLocalisedForm(CalcForm);
    CalcForm->ShowModal();
}

void TMainForm::SpeedButtonHelpClick()
{
    // A help action registered as "SpeedButtonHelp" goes before the built-in RunHelp; the button's
    // name is the key because the row has no menu item.
    if (!RunRegisteredAction())
        RunHelp();
}
