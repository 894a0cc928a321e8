/*
 * Carries a sign-on from the typed code to the changed program state. Type-ahead, the two lists
 * and the focus handling help to fill the fields; OK runs SignOn, which finds the employee, checks
 * the password and calls SetSignOnState. Both success and Cancel close through done(), which ends
 * the program unless the result is ResultSignedOn. The methods share FileForm's Employee table and
 * may change its index and row, so those that search it by code select the EMPLOYEE index first.
 */
#include "shell/signonform.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/secretstore.h"
#include "framework/callback.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "shell/employeelogonform.h"
#include "shell/employeepicker.h"
#include "shell/iconset.h"
#include "shell/mainform.h"
#include "shell/programend.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Up to ten letters or digits, upper-cased as typed.
const QString EntryMask = QStringLiteral(">aaaaaaaaaa;0; ");
constexpr int LocationsView = 9; // the address list's "Locations Only"

TMaskEdit *EntryEdit(QWidget *parent, const char *name)
{
    auto *edit = new TMaskEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetEditMask(EntryMask);
    return edit;
}

QToolButton *ListButton(QWidget *parent, const char *name, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setText(QStringLiteral("..."));
    // Without focus the button is skipped when Enter or Tab moves on, and clicking it does not
    // take the focus out of the edit.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

bool IsEnter(const QKeyEvent *key)
{
    // Key_Return is the main Enter key, Key_Enter the one on the keypad.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

TSignOnForm::TSignOnForm(bool startupWindow, QWidget *parent)
    : QDialog(parent), m_startupWindow(startupWindow)
{
    OnEndProgram = EndProgram;

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel1"));
    LabelCode = new QLabel(QStringLiteral("Employee Code"), Panel);
    LabelCode->setObjectName(QStringLiteral("LabelCode"));
    LabelLocation = new QLabel(QStringLiteral("Location"), Panel);
    LabelLocation->setObjectName(QStringLiteral("LabelLocation"));
    LabelPassword = new QLabel(QStringLiteral("Password"), Panel);
    LabelPassword->setObjectName(QStringLiteral("LabelPassword"));
    MaskEditCode = EntryEdit(Panel, "MaskEditCode");
    MaskEditLocation = EntryEdit(Panel, "MaskEditLocation");
    MaskEditPassword = EntryEdit(Panel, "MaskEditPassword");
    MaskEditPassword->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the star.
    MaskEditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    SpeedButtonEmployees =
        ListButton(Panel, "SpeedButtonEmployees", QStringLiteral("List all employees [F5]"));
    SpeedButtonLocations =
        ListButton(Panel, "SpeedButtonLocations", QStringLiteral("List all locations [F5]"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), Panel);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), Panel);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    // An auto-default button becomes the default while it has the focus. Switched off here, so
    // Enter does not turn into Cancel, which would end the program.
    BitBtnCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(LabelCode, 0, 0);
    grid->addWidget(MaskEditCode, 0, 1);
    grid->addWidget(SpeedButtonEmployees, 0, 2);
    grid->addWidget(LabelLocation, 1, 0);
    grid->addWidget(MaskEditLocation, 1, 1);
    grid->addWidget(SpeedButtonLocations, 1, 2);
    grid->addWidget(LabelPassword, 2, 0);
    grid->addWidget(MaskEditPassword, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *panelLayout = new QVBoxLayout(Panel);
    panelLayout->addLayout(grid);
    panelLayout->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel, 0, Qt::AlignCenter);

    AutoFill = CreateAutoFillPanel(this);

    // The filter sees keys before the edits and the dialog do; F5, Enter and the loss of focus are
    // handled there.
    for (TMaskEdit *edit : {MaskEditCode, MaskEditLocation, MaskEditPassword})
        edit->installEventFilter(this);
    // The password gets no type-ahead. textEdited is not sent for setText, so a value filled in
    // from a list does not open the suggestions.
    for (TMaskEdit *edit : {MaskEditCode, MaskEditLocation})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { TypeAhead(edit); });
    connect(BitBtnOK, &QPushButton::clicked, this, &TSignOnForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TSignOnForm::BitBtnCancelClick);
    connect(SpeedButtonEmployees, &QToolButton::clicked, this,
            &TSignOnForm::SpeedButtonEmployeesClick);
    connect(SpeedButtonLocations, &QToolButton::clicked, this,
            &TSignOnForm::SpeedButtonLocationsClick);
}

int TSignOnForm::ShowModal()
{
    // Cleared so that a result from an earlier showing cannot be taken for this one's.
    ModalResult = 0;
    ExecModalDialog(*this);
    return ModalResult;
}

bool TSignOnForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
        // F5 opens the list that belongs to the field with the focus. In the password field, or
        // with Shift held, it is passed on as an ordinary key.
        if (key->key() == Qt::Key_F5 && !shift && watched == MaskEditCode) {
            SpeedButtonEmployeesClick();
            return true;
        }
        if (key->key() == Qt::Key_F5 && !shift && watched == MaskEditLocation) {
            SpeedButtonLocationsClick();
            return true;
        }
        // Enter moves on as Tab would; in the re-sign-on window Enter in the password
        // field signs on.
        if (IsEnter(key) && (watched != MaskEditPassword || m_startupWindow)) {
            // Returning true consumes the key; passed on, it would reach the dialog and press the
            // default OK button. That is how Enter in the password field signs on in the other
            // window.
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut
               && (watched == MaskEditCode || watched == MaskEditLocation)) {
        // Must run before the location is filled, because FillLocationFromEmployee looks up the
        // code as the field then reads.
        AutoFillAccept(static_cast<TMaskEdit *>(watched), AutoFill.PanelAutoFill);
        if (watched == MaskEditCode && !m_startupWindow)
            FillLocationFromEmployee();
    }
    // Focus events are passed on as well, so the edit still does its own work on losing the focus.
    return QDialog::eventFilter(watched, event);
}

void TSignOnForm::TypeAhead(TMaskEdit *edit)
{
    if (!FileForm)
        return;
    try {
        if (edit == MaskEditCode) {
            // The start-up window sees to it that the employee table is open before the lookup;
            // the re-sign-on window uses the table as it stands.
            if (m_startupWindow)
                EnsureEmployeeTableOpen();
            AutoFillLookup(edit, FileForm->Employee, QString(), afRight, AutoFill);
        } else {
            AutoFillLookup(edit, FileForm->Contact, QStringLiteral("L"), afRight, AutoFill);
        }
    } catch (const EDatabaseError &) {
        // Only an aid while typing: the sign-on itself reports what is wrong.
        AutoFill.PanelAutoFill->hide();
    }
}

void TSignOnForm::FillLocationFromEmployee()
{
    // A location that is already there is kept; only an empty field is filled.
    if (!MaskEditLocation->text().trimmed().isEmpty())
        return;
    const QString code = MaskEditCode->text().trimmed();
    if (code.isEmpty() || !FileForm || !FileForm->Employee->Active())
        return;
    TTable &employee = *FileForm->Employee;
    try {
        // Chosen before the search, since other users of the shared table may have left a
        // different index in force. An unknown code leaves the location empty and gives no
        // message.
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        if (employee.FindKey({code}))
            MaskEditLocation->setText(
                employee.FieldByName(QStringLiteral("LOCATION")).AsString().trimmed());
    } catch (const EDatabaseError &) {
        // Only a convenience: the location can still be typed.
    }
}

void TSignOnForm::SpeedButtonEmployeesClick()
{
    AutoFill.PanelAutoFill->hide();
    EnsureEmployeeTableOpen();
    MaskEditCode->setFocus();
    QString code;
    const bool picked = PickEmployee(this, true, code);
    TTable &employee = *FileForm->Employee;
    // Set even when nothing was picked, so later searches by code do not depend on the index the
    // picker left.
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    if (!picked)
        return;
    MaskEditCode->setText(code);
    // Moving the focus sends the code field's FocusOut through eventFilter, which may fill an
    // empty location. The text set below then replaces whatever the field holds.
    MaskEditLocation->setFocus();
    try {
        // Read without a new search, so PickEmployee and the index change must leave the table on
        // the picked employee.
        MaskEditLocation->setText(
            employee.FieldByName(QStringLiteral("LOCATION")).AsString().trimmed());
    } catch (const EDatabaseError &) {
        // The location stays as typed.
    }
}

void TSignOnForm::SpeedButtonLocationsClick()
{
    AutoFill.PanelAutoFill->hide();
    TContactList *list = nullptr;
    CreateLocalisedForm(list, this);
    // The list also has this window as its parent. Owning it here deletes it on return, so lists
    // do not pile up until the sign-on window goes.
    std::unique_ptr<TContactList> owner(list);
    // Only locations are offered, so the choice of view would mislead.
    list->ComboBoxView->hide();
    list->LabelView->hide();
    try {
        // The chosen location is taken from the row where the Contact table stands after the list
        // closes; any other answer leaves the field as it was.
        if (list->PickContact(QString(), LocationsView, TContactList::HideEditButtons)
            == PickAccepted)
            MaskEditLocation->setText(
                FileForm->Contact->FieldByName(QStringLiteral("CODE")).AsString().trimmed());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TSignOnForm::SetPasswordAsked(bool asked)
{
    // SignOn goes by this flag and not by the field's visibility, so the flag and the two widgets
    // have to change together.
    m_passwordAsked = asked;
    LabelPassword->setVisible(asked);
    MaskEditPassword->setVisible(asked);
}

void TSignOnForm::BitBtnOKClick()
{
    try {
        // A database error is shown and the window stays open, so the user can try again or
        // cancel.
        SignOn();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TSignOnForm::SignOn()
{
    if (m_startupWindow)
        EnsureEmployeeTableOpen();
    TTable &employee = *FileForm->Employee;
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    const QString code = MaskEditCode->text().trimmed();
    // An empty code is refused without a search. A wrong code does not count as an attempt; it
    // opens the employee list, and after a pick the user has to press OK again.
    if (code.isEmpty() || !employee.FindKey({code})) {
        TranslatedMessageDlg(QStringLiteral("Invalid employee code entered."), mtError, mbOK);
        SpeedButtonEmployeesClick();
        return;
    }

    // The password is passed as typed, without the trimming that the code and location get.
    if (m_passwordAsked
        && !PracticeSecretStore().Verify(code, TSecretKind::Password, MaskEditPassword->text())) {
        TranslatedMessageDlg(QStringLiteral("Invalid password entered."), mtError, mbOK);
        // The count includes the present failure. With a limit of 3, the first two wrong passwords
        // clear the field for another try, and the third closes the window with 0, which ends the
        // program.
        if (++SignOnAttempts >= MaxSignOnAttempts) {
            done(0);
            return;
        }
        MaskEditPassword->clear();
        MaskEditPassword->setFocus();
        return;
    }
    // Emptied as soon as it is accepted, so the password does not stay in the widget.
    MaskEditPassword->clear();

    SetSignOnState(code);
    done(ResultSignedOn);
}

void TSignOnForm::SetSignOnState(const QString &code)
{
    TTable &employee = *FileForm->Employee;
    // Copied while the table still stands on the row SignOn found; the calls below may move it.
    const QString admin = PaddedAdmin(employee.FieldByName(QStringLiteral("ADMIN")).AsString());
    // Worked out before CurrentEmployee is overwritten, as the caption test further down needs it
    // too. Signing on again as the same employee leaves the code and caption alone but still
    // renews the location, provider and rights.
    const bool changed = CurrentEmployee != code;
    if (m_startupWindow || changed)
        CurrentEmployee = code;
    CurrentLocation = MaskEditLocation->text().trimmed();
    DefaultProvider = AdminDefaultProvider(admin);

    // There may be no main window yet. When there is one, its rights are set after CurrentEmployee
    // has its new value.
    if (MainForm)
        MainForm->SetSecurity();
    if (m_startupWindow || changed)
        FileForm->Host()->SetMainCaption();

    // Windows of the rights and the caption may have moved the table.
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    // If the row can no longer be found, just the employee's look is left out; the sign-on itself
    // stands.
    if (!employee.FindKey({code}))
        return;
    // The employee's skin (THEME) has nothing to select: the program draws its windows
    // in the platform's own style and carries no skins.
    TakeEmployeeLook(employee, MainForm);
}

void TSignOnForm::BitBtnCancelClick()
{
    // Calls done() directly, because reject() is overridden to do nothing.
    done(0);
}

void TSignOnForm::done(int result)
{
    // Stored before the base class ends the modal loop, after which ShowModal returns it.
    ModalResult = result;
    QDialog::done(result);
    // Runs after the window has been hidden. An empty OnEndProgram is allowed and leaves the
    // program running.
    if (result != ResultSignedOn && OnEndProgram)
        OnEndProgram();
}

void TSignOnForm::hideEvent(QHideEvent *event)
{
    // Outside the sign-on, inactive employees show again.
    if (FileForm) {
        // The flag is changed before the filter is set again. QDialog::done hides the window, so
        // this happens before done() reaches OnEndProgram.
        FileForm->HideInactiveEmployees = false;
        FileForm->SetEmployeeFilter();
    }
    QDialog::hideEvent(event);
}
