/*
 * Edits one employee's rights, which are stored as flags by position in the ADMIN field, together
 * with the password mark and the default provider. BitBtnSelectClick puts the employee's row into
 * edit and spreads ADMIN over the tree and the boxes; Save checks the input and has
 * SaveEmployeeSettings gather the widgets back into ADMIN and post the row. Closing in any way
 * goes through done, which cancels an edit that is still open. The window works on the employee
 * table of FileForm, so m_holding records whether the open edit is its own. m_loading marks
 * changes made by the program, which would otherwise raise the message about a missing employee.
 */
#include "shell/securityform.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/secretstore.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "shell/employeepicker.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TSecurityForm *SecurityForm = nullptr;

namespace {

// The access features in the order of their numbers, which is the tree's pre-order: a
// group comes before its members, one level deeper.
struct TFeatureEntry
{
    // 0 for a top-level entry; BuildTree finds an entry's parent from this number and the order of
    // the entries alone.
    int Depth;
    const char *Text;
};

// The access features 0 to 88 (ADMIN positions 1 to 89) in the order of the tree and,
// after them, the four that guard commands which copy or change the whole practice's data
// (backup, the system date, the language tables and the custom programs), held at ADMIN
// positions 90 to 93.
constexpr int TreeFeatureCount = FeatureCount + 4;

// The index of an entry is its feature number, and its flag sits at ADMIN position index + 1:
// "Employees" has index 2 and position 3. An entry inserted or moved would shift the meaning of
// flags already stored. Texts do not identify a feature, as "Practice Analysis" occurs under both
// Reports and Graph.
const TFeatureEntry FeatureEntries[TreeFeatureCount] = {
    {0, "File"},
    {1, "Practice Information"},
    {1, "Employees"},
    {1, "Product Categories"},
    {1, "Password Maintenance"},
    {0, "Lists"},
    {1, "Patients"},
    {1, "Addresses"},
    {1, "Billing Codes"},
    {1, "Diagnosis Codes"},
    {1, "Tasks"},
    {0, "Activities"},
    {1, "Patient Billing"},
    {2, "Enter Transactions"},
    {2, "Edit Transactions"},
    {2, "Delete Transactions"},
    {1, "Batch Payments"},
    {1, "Estimates"},
    {1, "Appointments"},
    {1, "Reminders"},
    {1, "Print Insurance Forms"},
    {1, "Electronic Claims"},
    {1, "Generate Finance Charges"},
    {1, "Generate Contract Payments"},
    {1, "Print Statements"},
    {1, "Adjust Fee Schedule"},
    {1, "Receive Inventory"},
    {0, "Reports"},
    {1, "Day Sheet"},
    {1, "Bank Deposit"},
    {1, "Transaction Journal"},
    {1, "Practice Analysis"},
    {1, "Patient Leger"},
    {1, "Patient Aging"},
    {1, "Insurance Aging"},
    {1, "Insurance Payment Analysis"},
    {1, "Inventory Reports"},
    {1, "Design Custom Reports"},
    {1, "Design Statements and Insurance Forms"},
    {1, "Print Custom Reports"},
    {0, "Graph"},
    {1, "Practice Analysis"},
    {1, "Billing by Employee"},
    {1, "Receipts by Employee"},
    {0, "Utilities"},
    {1, "Restore Data Files"},
    {1, "Rebuild Indexes"},
    {1, "Rebuild Data"},
    {1, "Reset Balances"},
    {1, "Post to QuickBooks"},
    {1, "Import Data"},
    {1, "Export Data"},
    {0, "Medical Records"},
    {1, "General Access"},
    {2, "Check In List"},
    {2, "Check In Detail"},
    {2, "Check Patient Out"},
    {2, "Medical History"},
    {2, "View Past Visits"},
    {1, "Problem List"},
    {2, "View Problem List"},
    {2, "Edit Problem List"},
    {1, "Allergies"},
    {2, "View Allergies"},
    {2, "Edit Allergies"},
    {1, "Immunizations"},
    {2, "View Immunizations"},
    {2, "Edit History"},
    {2, "Approve Immunizations"},
    {2, "Administer Immunizations"},
    {1, "Medications"},
    {2, "View Medications"},
    {2, "Prescribe/Edit Medications"},
    {2, "Refill Prescriptions"},
    {2, "Edit Med List"},
    {1, "Notes"},
    {2, "View Notes"},
    {2, "Add Notes"},
    {2, "Edit Notes"},
    {1, "Edit Word Lists"},
    {0, "SQL Queries"},
    {0, "HIPAA"},
    {1, "Data Encryption"},
    {1, "Request to Restrict Access"},
    {1, "Request to Amend"},
    {1, "External Record Request"},
    {1, "Access Log"},
    {1, "Print HIPAA Forms"},
    {0, "Credit Card Processing"},
    {0, "Backup Data Files"},
    {0, "Default System Date"},
    {0, "Language Translation"},
    {0, "Setup Custom Programs"},
};

// In mask notation > raises input to upper case and an a admits one optional character, so the
// passwords and the provider code take up to ten characters.
const QString EntryMask = QStringLiteral(">aaaaaaaaaa;0; ");
const QString EmployeeInUse = QStringLiteral("Employee in use on another workstation.");

TMaskEdit *EntryEdit(QWidget *parent, const char *name, bool secret)
{
    auto *edit = new TMaskEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetEditMask(EntryMask);
    if (secret) {
        edit->setEchoMode(QLineEdit::Password);
        // 42 is the character code of the asterisk, shown in place of the typed characters.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    return edit;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // the focused one; this leaves Enter to the button set as default, OK.
    button->setAutoDefault(false);
    return button;
}

QLabel *Label(QWidget *parent, const char *name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Gives the table that belongs to FileForm, not a copy: moving its cursor or index here moves it
// for other users of that table too. Throws when no FileForm exists, so callers need no null
// check.
TTable &EmployeeTable()
{
    if (!FileForm)
        throw EDatabaseError(QStringLiteral("No practice is open"));
    return *FileForm->Employee;
}

} // namespace

TSecurityForm::TSecurityForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SecurityForm"));
    setWindowTitle(QStringLiteral("Password and Security Settings"));

    LabelEmployee = Label(this, "LabelEmployee", QString());
    MaskEditPass1 = EntryEdit(this, "MaskEditPass1", true);
    MaskEditPass2 = EntryEdit(this, "MaskEditPass2", true);
    MaskEditProvider = EntryEdit(this, "MaskEditProvider", false);
    SpeedButtonProvider = new QToolButton(this);
    SpeedButtonProvider->setObjectName(QStringLiteral("SpeedButtonProvider"));
    SpeedButtonProvider->setToolTip(QStringLiteral("List all employees [F5]"));
    SpeedButtonProvider->setText(QStringLiteral("..."));
    // Without focus of its own the button leaves the cursor in the field the user was typing in.
    SpeedButtonProvider->setFocusPolicy(Qt::NoFocus);
    CheckBoxEmployeeAudit = new QCheckBox(QStringLiteral("Employee Audit Trail"), this);
    CheckBoxEmployeeAudit->setObjectName(QStringLiteral("CheckBoxEmployeeAudit"));
    CheckBoxPatientAccess = new QCheckBox(QStringLiteral("Patient Access Trail"), this);
    CheckBoxPatientAccess->setObjectName(QStringLiteral("CheckBoxPatientAccess"));
    CheckBoxRemovePassword = new QCheckBox(QStringLiteral("&Remove Password"), this);
    CheckBoxRemovePassword->setObjectName(QStringLiteral("CheckBoxRemovePassword"));
    // Stays disabled until OfferPasswordRemoval finds a stored password and the clearance to
    // remove it.
    CheckBoxRemovePassword->setEnabled(false);
    JvgCheckTreeView1 = new QTreeWidget(this);
    JvgCheckTreeView1->setObjectName(QStringLiteral("JvgCheckTreeView1"));
    JvgCheckTreeView1->setHeaderHidden(true);
    JvgCheckTreeView1->setColumnCount(1);
    BuildTree();
    BitBtnSelect = Button(this, "BitBtnSelect", QStringLiteral("&Select Employee"));
    BitBtnCheckAll = Button(this, "BitBtnCheckAll", QStringLiteral("Check &All"));
    BitBtnCheckNone = Button(this, "BitBtnCheckNone", QStringLiteral("Check &None"));
    BitBtnOK = Button(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = Button(this, "BitBtnCancel", QStringLiteral("&Cancel"));

    auto *fields = new QGridLayout;
    fields->addWidget(Label(this, "LabelEmployeeCaption", QStringLiteral("Employee")), 0, 0);
    fields->addWidget(LabelEmployee, 0, 1, 1, 2);
    fields->addWidget(Label(this, "LabelPassword", QStringLiteral("Password")), 1, 0);
    fields->addWidget(MaskEditPass1, 1, 1);
    fields->addWidget(Label(this, "LabelVerify", QStringLiteral("Verify Password")), 2, 0);
    fields->addWidget(MaskEditPass2, 2, 1);
    fields->addWidget(CheckBoxRemovePassword, 2, 2);
    fields->addWidget(Label(this, "LabelProvider", QStringLiteral("Default Provider")), 3, 0);
    fields->addWidget(MaskEditProvider, 3, 1);
    fields->addWidget(SpeedButtonProvider, 3, 2);
    fields->addWidget(CheckBoxEmployeeAudit, 4, 1, 1, 2);
    fields->addWidget(CheckBoxPatientAccess, 5, 1, 1, 2);
    auto *treeButtons = new QHBoxLayout;
    treeButtons->addWidget(BitBtnSelect);
    treeButtons->addWidget(BitBtnCheckAll);
    treeButtons->addWidget(BitBtnCheckNone);
    treeButtons->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(JvgCheckTreeView1, 1);
    layout->addLayout(treeButtons);
    layout->addLayout(buttons);

    // The signals are connected after the widgets are built and filled, so construction itself
    // triggers none of the handlers. The filter catches F5 in the provider field.
    MaskEditProvider->installEventFilter(this);
    for (TMaskEdit *edit : {MaskEditPass1, MaskEditPass2, MaskEditProvider})
        connect(edit, &QLineEdit::textChanged, this, &TSecurityForm::RefuseWithoutEmployee);
    connect(JvgCheckTreeView1, &QTreeWidget::itemChanged, this,
            &TSecurityForm::RefuseWithoutEmployee);
    connect(CheckBoxRemovePassword, &QCheckBox::toggled, this,
            &TSecurityForm::RemovePasswordToggled);
    // Passes the button as the sender, which is how BitBtnSelectClick tells this click from a call
    // by the main menu.
    connect(BitBtnSelect, &QPushButton::clicked, this,
            [this] { BitBtnSelectClick(BitBtnSelect); });
    connect(BitBtnCheckAll, &QPushButton::clicked, this, &TSecurityForm::BitBtnCheckAllClick);
    connect(BitBtnCheckNone, &QPushButton::clicked, this,
            &TSecurityForm::BitBtnCheckNoneClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TSecurityForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TSecurityForm::BitBtnCancelClick);
    connect(SpeedButtonProvider, &QToolButton::clicked, this,
            &TSecurityForm::SpeedButtonProviderClick);
}

// Builds the tree in one pass over the flat table, with parents holding the path to the latest
// entry. "Enter Transactions" at depth 2 keeps Activities and Patient Billing and hangs under the
// latter; "Batch Payments" at depth 1 cuts the path back to Activities. An entry may be at most
// one level deeper than the one before it, or resize would pad the path with null parents.
void TSecurityForm::BuildTree()
{
    m_loading = true;
    QList<QTreeWidgetItem *> parents;
    for (int feature = 0; feature < TreeFeatureCount; ++feature) {
        const TFeatureEntry &entry = FeatureEntries[feature];
        parents.resize(entry.Depth);
        auto *item = parents.isEmpty() ? new QTreeWidgetItem(JvgCheckTreeView1)
                                       : new QTreeWidgetItem(parents.last());
        item->setText(0, QLatin1String(entry.Text));
        item->setData(0, Qt::UserRole, feature);
        item->setCheckState(0, Qt::Unchecked);
        parents.append(item);
        m_items.append(item);
    }
    // A group follows its members: checking it checks them all, and it shows
    // half-checked while only some are.
    for (QTreeWidgetItem *item : std::as_const(m_items)) {
        Qt::ItemFlags flags = item->flags() | Qt::ItemIsUserCheckable;
        // Child counts are known only once the whole tree stands, which is why the flags are set
        // in a second pass.
        if (item->childCount() > 0)
            flags |= Qt::ItemIsAutoTristate;
        item->setFlags(flags);
    }
    JvgCheckTreeView1->expandAll();
    m_loading = false;
}

// Translates from the table's own texts and not from what the tree shows, so a repeated call does
// not translate a translation. Setting a text emits itemChanged, hence m_loading.
void TSecurityForm::FormCreate()
{
    m_loading = true;
    for (int feature = 0; feature < TreeFeatureCount; ++feature)
        m_items[feature]->setText(0, TranslateText(QLatin1String(FeatureEntries[feature].Text)));
    m_loading = false;
}

// Gives null for a number outside the tree. The valid range includes the four entries after the
// access features.
QTreeWidgetItem *TSecurityForm::FeatureItem(int feature) const
{
    return feature >= 0 && feature < m_items.size() ? m_items[feature] : nullptr;
}

// The result comes from ModalResult, which done sets, and not from ExecModalDialog: 13 after an
// accepted close, otherwise 0. The reset keeps the result of an earlier showing from being
// returned.
int TSecurityForm::ShowModal()
{
    ModalResult = 0;
    ExecModalDialog(*this);
    return ModalResult;
}

void TSecurityForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; centring then would undo a move by the user.
    if (event->spontaneous())
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool TSecurityForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MaskEditProvider && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift+F5 is passed on. Returning true for plain F5 keeps the key from reaching the edit
        // field as well.
        if (key->key() == Qt::Key_F5 && !key->modifiers().testFlag(Qt::ShiftModifier)) {
            SpeedButtonProviderClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Answers any text or tree change made while no employee is shown. Changes made by the program are
// let through by m_loading, so code that fills the widgets must set it first.
void TSecurityForm::RefuseWithoutEmployee()
{
    if (m_loading || m_refusing || !SelectedEmployee.isEmpty())
        return;
    // One change can touch a group and all its members: one message for all of them.
    m_refusing = true;
    TranslatedMessageDlg(QStringLiteral("You must first select an employee."), mtError, mbOK);
    // The zero timer fires once control is back in the event loop, after the remaining signals of
    // the same change have been swallowed.
    QTimer::singleShot(0, this, [this] { m_refusing = false; });
}

// Setting the top-level entries is enough: groups are auto-tristate, so Qt carries the state down
// to their members. m_loading is left to the caller; the two buttons leave it unset, so pressing
// them without an employee brings up the message.
void TSecurityForm::SetAllChecked(bool checked)
{
    for (int i = 0; i < JvgCheckTreeView1->topLevelItemCount(); ++i)
        JvgCheckTreeView1->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked
                                                                     : Qt::Unchecked);
}

void TSecurityForm::BitBtnCheckAllClick()
{
    SetAllChecked(true);
}

void TSecurityForm::BitBtnCheckNoneClick()
{
    SetAllChecked(false);
}

// Cancels an edit only if this window began it, so an edit opened elsewhere on the same table
// survives. Calling it with nothing held is harmless, and m_holding is false afterwards in every
// case.
void TSecurityForm::ReleaseEmployeeRow()
{
    if (m_holding && FileForm && FileForm->Employee->State() == TDataSetState::Edit)
        FileForm->Employee->Cancel();
    m_holding = false;
}

// Empties the widgets but does not touch the table; a held row must be released separately. It
// ends with m_loading false whatever it was before, so a caller that goes on filling widgets has
// to set it again.
void TSecurityForm::ShowNoEmployee()
{
    m_loading = true;
    SelectedEmployee.clear();
    LabelEmployee->clear();
    SetAllChecked(false);
    MaskEditPass1->clear();
    MaskEditPass2->clear();
    MaskEditProvider->clear();
    CheckBoxEmployeeAudit->setChecked(false);
    CheckBoxPatientAccess->setChecked(false);
    OfferPasswordRemoval(false);
    m_loading = false;
}

void TSecurityForm::OfferPasswordRemoval(bool passwordStored)
{
    // Unticking a ticked box runs RemovePasswordToggled, which enables the password fields again.
    CheckBoxRemovePassword->setChecked(false);
    CheckBoxRemovePassword->setEnabled(passwordStored && HasClearance(PasswordMaintenanceFeature));
}

void TSecurityForm::RemovePasswordToggled(bool remove)
{
    // A password to be removed cannot be typed as well.
    const bool loading = m_loading;
    m_loading = true;
    for (TMaskEdit *edit : {MaskEditPass1, MaskEditPass2}) {
        if (remove)
            edit->clear();
        edit->setEnabled(!remove);
    }
    m_loading = loading;
}

// Saves the shown employee if the button was pressed, then takes hold of the row the table stands
// on and loads it. The old row is released before the index changes, and the record number brings
// the cursor back to the same employee under the new index.
void TSecurityForm::BitBtnSelectClick(QObject *sender)
{
    TTable &employee = EmployeeTable();
    bool picked = true;
    if (sender == BitBtnSelect) {
        // A refused or failed save stops here, so the entries stay in the window for correction.
        if (!Save())
            return;
        QString code;
        picked = PickEmployee(this, false, code);
    }
    ReleaseEmployeeRow();
    const qint64 recno = employee.RecNo();
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    GotoRecordNumber(employee, recno);
    // After a cancelled pick the saved employee stays on display without its row being held; a
    // later save finds the row again by its code.
    if (!picked || !employee.HasRecord())
        return;

    try {
        // Editing starts before anything is loaded, so what is shown is read from a row this
        // window already holds.
        employee.Edit();
    } catch (const EDatabaseError &) {
        TranslatedMessageDlg(EmployeeInUse, mtError, mbOK);
        ShowNoEmployee();
        return;
    }
    m_holding = true;

    // Clears the previous employee's settings first, since the loop below sets checks but never
    // removes any.
    ShowNoEmployee();
    m_loading = true;
    SelectedEmployee = employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
    LabelEmployee->setText(employee.FieldByName(QStringLiteral("FIRSTNAME")).AsString()
                           + u' ' + employee.FieldByName(QStringLiteral("LASTNAME")).AsString());
    const QString admin = PaddedAdmin(employee.FieldByName(QStringLiteral("ADMIN")).AsString());
    for (int feature = 0; feature < TreeFeatureCount; ++feature) {
        // Feature 0 is read from position 1, feature 88 from position 89. Checking a group checks
        // its members too, so a group's flag loads as the whole group.
        if (AdminFlag(admin, feature + 1))
            m_items[feature]->setCheckState(0, Qt::Checked);
    }
    MaskEditProvider->setText(AdminDefaultProvider(admin));
    CheckBoxEmployeeAudit->setChecked(AdminFlag(admin, EmployeeAuditTrailPosition));
    CheckBoxPatientAccess->setChecked(AdminFlag(admin, PatientAccessTrailPosition));
    // Judged from the mark in ADMIN, so loading an employee does not need to read the secret
    // store.
    OfferPasswordRemoval(HasSecretMark(admin, TSecretKind::Password));
    m_loading = false;
}

void TSecurityForm::SpeedButtonProviderClick()
{
    TTable &employee = EmployeeTable();
    // Read before the release, which clears m_holding; it decides whether the row has to be taken
    // back afterwards.
    const bool held = m_holding;
    const qint64 recno = employee.RecNo();
    // The list moves the table, which a row in edit cannot; the shown settings stay in
    // the window meanwhile.
    ReleaseEmployeeRow();
    QString code;
    if (PickEmployee(this, false, code))
        MaskEditProvider->setText(code);
    // Returns to the shown employee's row, because the picker may have left the table on the
    // chosen provider.
    GotoRecordNumber(employee, recno);
    if (!held)
        return;
    try {
        employee.Edit();
        m_holding = true;
    } catch (const EDatabaseError &) {
        // The row was free while the list was open, so another workstation may have taken it. The
        // window is then emptied, as its settings no longer belong to a held row.
        TranslatedMessageDlg(EmployeeInUse, mtError, mbOK);
        ShowNoEmployee();
    }
}

// Writes the widgets back in three stages: secure the right row, build the new ADMIN text in
// memory, then store hash and row in one transaction. Does nothing while no employee is shown.
void TSecurityForm::SaveEmployeeSettings()
{
    TTable &employee = EmployeeTable();
    const QString code = SelectedEmployee;
    if (code.isEmpty())
        return;
    // All three conditions matter: the table can be in edit for someone else, or stand on another
    // employee than the one shown. The field is trimmed because SelectedEmployee was trimmed when
    // loaded.
    const bool onRow = employee.State() == TDataSetState::Edit && m_holding
        && employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed() == code;
    if (!onRow) {
        ReleaseEmployeeRow();
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        // The employee may have been deleted while the row was not held, for example after a
        // cancelled pick.
        if (!employee.FindKey({code}))
            throw EDatabaseError(QStringLiteral("Employee %1 is no longer on file.").arg(code));
        employee.Edit();
        m_holding = true;
    }

    // Starting from the stored text and not from a blank one keeps the positions this window does
    // not edit.
    QString admin = PaddedAdmin(employee.FieldByName(QStringLiteral("ADMIN")).AsString());
    // Only a fully checked group gives its feature; a half-checked one does not.
    for (int feature = 0; feature < TreeFeatureCount; ++feature)
        SetAdminFlag(admin, feature + 1, m_items[feature]->checkState(0) == Qt::Checked);
    const QString password = NormalizeSecret(MaskEditPass1->text());
    // Save refused a ticked box without the clearance before this runs.
    const bool remove = CheckBoxRemovePassword->isChecked();
    // Three cases: a typed password sets the mark, a ticked box clears it, and with neither the
    // mark and the stored hash both stay as they are.
    if (!password.isEmpty() || remove)
        SetSecretMark(admin, TSecretKind::Password, !remove);
    SetAdminDefaultProvider(admin, MaskEditProvider->text().trimmed());
    SetAdminFlag(admin, EmployeeAuditTrailPosition, CheckBoxEmployeeAudit->isChecked());
    SetAdminFlag(admin, PatientAccessTrailPosition, CheckBoxPatientAccess->isChecked());

    TSecretStore store = PracticeSecretStore();
    store.Ensure();
    // The hash and its mark are written together or not at all.
    TTransaction transaction(*FileForm->Database());
    // An empty secret takes the stored hash away.
    if (!password.isEmpty() || remove)
        store.Set(code, TSecretKind::Password, remove ? QString() : password);
    employee.FieldByName(QStringLiteral("ADMIN")).SetAsString(admin);
    employee.Post();
    transaction.Commit();
    // Reached only after the commit. If a step before it throws, the row still counts as held, so
    // another save can go on with it or done can cancel it.
    m_holding = false;

    m_loading = true;
    // Emptied so that another save of the same employee does not store the password a second time.
    MaskEditPass1->clear();
    MaskEditPass2->clear();
    // Uses the text just written, so removal is offered right after a first password is set and
    // withdrawn right after a removal.
    OfferPasswordRemoval(HasSecretMark(admin, TSecretKind::Password));
    m_loading = false;
}

// Normalises both passwords, checks clearance and agreement, then writes. With no employee shown
// there is nothing to check or write and it succeeds, so OK can close an empty window and Select
// can go on to the list.
bool TSecurityForm::Save()
{
    m_loading = true;
    const QString pass1 = NormalizeSecret(MaskEditPass1->text());
    const QString pass2 = NormalizeSecret(MaskEditPass2->text());
    // The normalised text goes back into the fields, so the user sees what is compared. Without
    // m_loading this could raise the message about a missing employee.
    MaskEditPass1->setText(pass1);
    MaskEditPass2->setText(pass2);
    m_loading = false;
    if (!SelectedEmployee.isEmpty()) {
        // The box was enabled by the clearance at loading time; this asks for the clearance that
        // holds at saving time.
        if (CheckBoxRemovePassword->isChecked() && !HasClearance(PasswordMaintenanceFeature)) {
            TranslatedMessageDlg(QStringLiteral("Password clearance does not allow access to "
                                                "this feature."),
                                 mtError, mbOK);
            return false;
        }
        // Two empty fields count as equal and pass, which leaves the stored password unchanged.
        if (pass1 != pass2) {
            TranslatedMessageDlg(QStringLiteral("Verified password does not match main "
                                                "password."),
                                 mtError, mbOK);
            MaskEditPass2->setFocus();
            return false;
        }
        try {
            SaveEmployeeSettings();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return false;
        }
    }
    // Runs after the row is posted, so it can take the new settings into account, and also when no
    // employee is shown.
    UpdateSecuritySwitch();
    return true;
}

// A failed save leaves the window open with its entries, and the row is not released.
void TSecurityForm::BitBtnOKClick()
{
    if (Save())
        done(Accepted);
}

void TSecurityForm::BitBtnCancelClick()
{
    done(Rejected);
}

// The common exit for OK, Cancel, Escape and the close button, since QDialog's own reject ends
// here too. After a successful save nothing is held and the release does nothing; otherwise it
// drops the open edit. The window outlives its closing, so the employee is cleared for the next
// showing.
void TSecurityForm::done(int result)
{
    ReleaseEmployeeRow();
    SelectedEmployee.clear();
    // Set before QDialog::done ends the modal loop, because ShowModal reads it as soon as that
    // loop returns.
    ModalResult = result == Accepted ? 13 : 0;
    QDialog::done(result);
}
