#include "framework/formregistry.h"

#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/standinform.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace {

using enum TRegistryKind;

// The columns are number, variable, class name, caption, kind and subsystem. A lookup takes the
// first match, so a number may appear only once; gaps are numbers without an entry.
constexpr TRegistryEntry registryTable[] = {
    {1, "ApptDetailForm", "TApptDetailForm", "Appointment Detail", Dialog, 6},
    {3, "ReindexForm", "TReindexForm", "Rebuilding Data File Indexes", Dialog, 1},
    {4, "ScheduleForm", "TScheduleForm", "Daily Appointments & Tasks", MdiChild, 6},
    {5, "EmployeeList", "TEmployeeList", "List Employees", Window, 3},
    {6, "EmployeeForm", "TEmployeeForm", "Employee File", MdiChild, 3},
    {7, "AddressForm", "TAddressForm", "Address File", MdiChild, 4},
    {8, "ContactList", "TContactList", "Address List", Window, 2},
    {14, "CodeList", "TCodeList", "Billing Code List", Window, 2},
    {17, "TaskForm", "TTaskForm", "Tasks", MdiChild, 6},
    {18, "ResourceForm", "TResourceForm", "Schedule Options", Window, 6},
    {19, "GotoDateForm", "TGotoDateForm", "Schedule Date", Window, 6},
    {20, "ApptSearchForm", "TApptSearchForm", "Search Appointments", Dialog, 6},
    {21, "ApptSearchPauseForm", "TApptSearchPauseForm", "Appointment Found", Dialog, 6},
    {26, "TranJournalForm", "TTranJournalForm", "", MdiChild, 9},
    {30, "PracticeForm", "TPracticeForm", "Practice Information", MdiChild, 3},
    {31, "GraphForm", "TGraphForm", "View Graph", MdiChild, 7},
    {32, "CodeForm", "TCodeForm", "Billing Codes", MdiChild, 5},
    {33, "CustomReportForm", "TCustomReportForm", "Design Custom Report", MdiChild, 7},
    {34, "CustomPrintForm", "TCustomPrintForm", "Print Custom Report", MdiChild, 7},
    {35, "NewReportForm", "TNewReportForm", "Enter Report Code to Create", Dialog, 7},
    {36, "ReportListForm", "TReportListForm", "Custom Reports", Window, 7},
    {37, "ApptRepeatForm", "TApptRepeatForm", "Repeat Appointment", Dialog, 6},
    {38, "SelectDateForm", "TSelectDateForm", "Select Date", Dialog, 2},
    {40, "SpellingForm", "TSpellingForm", "", Window, 2},
    {48, "CustomFormForm", "TCustomFormForm", "Design Custom Form", MdiChild, 7},
    {50, "AboutForm", "TAboutForm", "", Dialog, 3},
    {54, "AgingForm", "TAgingForm", "Aging Report", MdiChild, 9},
    {55, "ApptMonthForm", "TApptMonthForm", "Monthly Appointments & Tasks", MdiChild, 6},
    {56, "PrintPlannerPageForm", "TPrintPlannerPageForm", "Print Appointments and Tasks", Dialog,
     6},
    {57, "CustomStatementForm", "TCustomStatementForm", "Custom Form Definitions", MdiChild, 7},
    {58, "PrintCustomStatementForm", "TPrintCustomStatementForm", "", MdiChild, 9},
    {61, "GroupApptForm", "TGroupApptForm", "Group Schedule", MdiChild, 6},
    {62, "ApptWeekForm", "TApptWeekForm", "Weekly Appointments", MdiChild, 6},
    {63, "TaskDetailForm", "TTaskDetailForm", "Edit Task Detail", Dialog, 6},
    {64, "QuickBooksPostForm", "TQuickBooksPostForm", "Post to QuickBooks", Dialog, 9},
    {66, "TaskRemindForm", "TTaskRemindForm", "Task Reminder", Dialog, 6},
    {69, "PatientForm", "TPatientForm", "", MdiChild, 4},
    {70, "PatientList", "TPatientList", "Patient List", Window, 4},
    {71, "InvoiceList", "TInvoiceList", "Invoice List", Window, 5},
    {72, "RecallForm", "TRecallForm", "Reminders", MdiChild, 4},
    {73, "RecallList", "TRecallList", "Reminder List", Window, 4},
    {75, "FinanceChargeForm", "TFinanceChargeForm", "Generate Finance Charges", MdiChild, 5},
    {77, "BillingPrintForm", "TBillingPrintForm", "Print Billing", Dialog, 5},
    {78, "ItemListForm", "TItemListForm", "Print Inventory Item List", MdiChild, 5},
    {79, "ReceiveInventoryForm", "TReceiveInventoryForm", "Receive Inventory", MdiChild, 5},
    {81, "MemoListForm", "TMemoListForm", "Memos", Dialog, 12},
    {82, "MemoEditForm", "TMemoEditForm", "Edit Memo", Window, 12},
    {84, "TranDetailForm", "TTranDetailForm", "Item Detail Options", Dialog, 5},
    {85, "ApplyPaymentsForm", "TApplyPaymentsForm", "Apply Batch Payments", MdiChild, 5},
    {86, "ApplyPaymentForm", "TApplyPaymentForm", "Apply Payment  to Invoice", Dialog, 5},
    {88, "ApptPasteForm", "TApptPasteForm", "Paste Appointment", Dialog, 6},
    {89, "BillOptionsForm", "TBillOptionsForm", "Billing Options", Dialog, 5},
    {90, "PrintInsuranceForm", "TPrintInsuranceForm", "Print Insurance Claims", MdiChild, 8},
    {91, "BillingForm", "TBillingForm", "Transaction Entry", MdiChild, 5},
    {92, "DictationForm", "TDictationForm", "Quillomar Dictation", Dialog, 11},
    {93, "SearchFreeApptForm", "TSearchFreeApptForm", "Search for Free Appointment", Dialog, 6},
    {94, "ApptBookForm", "TApptBookForm", "Open Time Found", Window, 6},
    {95, "RebuildForm", "TRebuildForm", "Rebuild Data Files", Dialog, 1},
    {96, "GuarantorForm", "TGuarantorForm", "Guarantor File", MdiChild, 4},
    {97, "EMRForm", "TEMRForm", "Medical Records - Select Patient", MdiChild, 11},
    {99, "PDAPortForm", "TPDAPortForm", "Export Appointments to CSV File", Window, 12},
};

// A static inside a function is built on its first use, so a registration made during static
// initialisation would already find the map.
QHash<int, TFormFactory> &Factories()
{
    static QHash<int, TFormFactory> factories;
    return factories;
}

// Does not own the windows. A QPointer turns null when its window is deleted, so a freed window
// and one never made both read as nullptr.
QHash<int, QPointer<QWidget>> &Windows()
{
    static QHash<int, QPointer<QWidget>> windows;
    return windows;
}

QWidget *CreateStandIn(const TRegistryEntry &entry)
{
    // A window that sets its caption when prepared is named by its variable meanwhile.
    const QString title = *entry.Caption ? QString::fromLatin1(entry.Caption)
                                         : QString::fromLatin1(entry.Variable);
    TStandInForm *window = nullptr;
    // Window and Dialog entries are treated alike here; only MdiChild asks for an MDI child.
    return CreateLocalisedForm(window, entry.Number, title, entry.Kind == TRegistryKind::MdiChild);
}

// The hourglass for as long as a window is being created, however that ends.
class TWaitCursor
{
public:
    // Qt stacks override cursors, so each one set needs exactly one restore.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and take away one set elsewhere.
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace

// The result points into the constant table: it stays valid for the whole run and is not to be
// freed.
const TRegistryEntry *FindRegistryEntry(int number)
{
    for (const TRegistryEntry &entry : registryTable) {
        if (entry.Number == number)
            return &entry;
    }
    return nullptr;
}

bool RegisterFormFactory(int number, TFormFactory factory)
{
    if (!FindRegistryEntry(number))
        return false;
    Factories().insert(number, std::move(factory));
    return true;
}

QWidget *FormRegistry(int number, int mode)
{
    const TRegistryEntry *entry = FindRegistryEntry(number);
    if (!entry)
        return nullptr;
    if (mode == 1) {
        const TFormFactory factory = Factories().value(number);
        QWidget *window = factory ? factory() : CreateStandIn(*entry);
        // Reached only when creation did not throw, so a failure leaves the map as it was. A
        // window already held under the number is replaced here but not deleted, which is why
        // EnsureRegisteredForm checks before asking for mode 1.
        Windows().insert(number, window);
    }
    return Windows().value(number);
}

void EnsureRegisteredForm(int number)
{
    // Keeps the index number - 1 between 0 and 98.
    if (number < 1 || number > 99)
        return;
    // A window made fresh for each use releases itself when it closes: the next request
    // makes another one rather than finding nothing.
    const bool released = RegisteredFormCreated[number - 1] && Factories().contains(number)
                          && !Windows().value(number);
    // For number 8 with a factory, the first call finds entry 7 false and creates the window; a
    // second call finds it true and the window alive, and creates nothing. Once that window is
    // deleted, released becomes true and the next call makes another. Without a factory, a number
    // once marked is not created again.
    if (!RegisteredFormCreated[number - 1] || released) {
        const TWaitCursor waitCursor;
        // Lets pending painting finish before a creation that may take long. Other event handlers
        // can run here and at the end, so callers must not count on window state staying the same
        // across this call.
        QApplication::processEvents();
        QWidget *window = FormRegistry(number, 1);
        // Set after the creation, so an exception skips it. For number 2, which has no entry,
        // FormRegistry returns nullptr and the mark is still set.
        RegisteredFormCreated[number - 1] = true;
        const QIcon icon = MainWindowIcon();
        if (window && !icon.isNull())
            window->setWindowIcon(icon);
    }
    // Runs on every call in range, also when the window was already there, and after the wait
    // cursor has been taken off.
    QApplication::processEvents();
}

QWidget *RegisteredForm(int number)
{
    return FormRegistry(number, 0);
}

void ResetFormRegistry()
{
    Factories().clear();
    Windows().clear();
    RegisteredFormCreated.fill(false);
}
