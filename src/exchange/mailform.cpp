/*
 * Writes and sends one e-mail and edits the mail server settings on the practice record. FormSetup
 * opens the window's own cursor on that record and fills the connection tab; typing there goes
 * through Bind into the record, which stays in edit until it is posted or cancelled. The list
 * buttons fill the recipient, and Send gathers the message and passes it to a background sender.
 * Every way of closing ends in EndUse, which posts pending settings and closes the cursor, so each
 * use needs a fresh FormSetup.
 */
#include "exchange/mailform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "exchange/mailpassword.h"
#include "exchange/smtpmailer.h"
#include "framework/callback.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/picklist.h"
#include "framework/spellingform.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The leading stretch pushes the buttons to the right edge.
QHBoxLayout *Buttons(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

QString Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString().trimmed();
}

} // namespace

// Builds the three tabs and connects them. The practice cursor is created here but stays closed
// until FormSetup, so the edits have no record behind them yet.
TMailForm::TMailForm(QWidget *parent) : QDialog(parent), m_firm(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("MailForm"));
    setWindowTitle(QStringLiteral("Send E-mail"));
    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    TabSheetMessage = Named<QWidget>(PageControl1, "TabSheetMessage");
    TabSheetAttachments = Named<QWidget>(PageControl1, "TabSheetAttachments");
    TabSheetConnection = Named<QWidget>(PageControl1, "TabSheetConnection");
    PageControl1->addTab(TabSheetMessage, QStringLiteral("&Message"));
    PageControl1->addTab(TabSheetAttachments, QStringLiteral("A&ttachments"));
    PageControl1->addTab(TabSheetConnection, QStringLiteral("C&onnection"));

    QWidget *p = TabSheetMessage;
    MaskEditPatient = Named<QLineEdit>(p, "MaskEditPatient");
    MaskEditContact = Named<QLineEdit>(p, "MaskEditContact");
    MaskEditEmployee = Named<QLineEdit>(p, "MaskEditEmployee");
    for (QLineEdit *code : {MaskEditPatient, MaskEditContact, MaskEditEmployee}) {
        code->setMaxLength(10);
        KeepUpperCase(code);
        // The window sees the keys of the code edits first, which is how F5 opens the matching
        // list in eventFilter.
        code->installEventFilter(this);
    }
    SpeedButtonPatient = NamedToolButton(p, "SpeedButtonPatient", QStringLiteral("..."),
                                         QStringLiteral("List all patients [F5]"));
    SpeedButtonAddress = NamedToolButton(p, "SpeedButtonAddress", QStringLiteral("..."),
                                         QStringLiteral("List all addresses [F5]"));
    SpeedButtonEmployee = NamedToolButton(p, "SpeedButtonEmployee", QStringLiteral("..."),
                                          QStringLiteral("List all employees [F5]"));
    EditAddress = Named<QLineEdit>(p, "EditAddress");
    EditSubject = Named<QLineEdit>(p, "EditSubject");
    Memo1 = Named<QPlainTextEdit>(p, "Memo1");
    BitBtn1 = NamedButton(p, "BitBtn1", QStringLiteral("Se&nd"));
    BitBtn9 = NamedButton(p, "BitBtn9", QStringLiteral("&Spelling"));
    BitBtnCancel = NamedButton(p, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *message = new QFormLayout(p);
    message->addRow(QStringLiteral("Patient"),
                    CodeWithListButton(MaskEditPatient, SpeedButtonPatient));
    message->addRow(QStringLiteral("Address"),
                    CodeWithListButton(MaskEditContact, SpeedButtonAddress));
    message->addRow(QStringLiteral("Employee"),
                    CodeWithListButton(MaskEditEmployee, SpeedButtonEmployee));
    message->addRow(QStringLiteral("E-mail Address"), EditAddress);
    message->addRow(QStringLiteral("Subject"), EditSubject);
    message->addRow(Memo1);
    message->addRow(Buttons({BitBtn1, BitBtn9, BitBtnCancel}));

    p = TabSheetAttachments;
    ListBox1 = Named<QListWidget>(p, "ListBox1");
    BitBtn5 = NamedButton(p, "BitBtn5", QStringLiteral("&Add"));
    BitBtn4 = NamedButton(p, "BitBtn4", QStringLiteral("&Delete"));
    BitBtn2 = NamedButton(p, "BitBtn2", QStringLiteral("&Cancel"));
    auto *attachments = new QVBoxLayout(p);
    attachments->addWidget(ListBox1);
    attachments->addLayout(Buttons({BitBtn5, BitBtn4, BitBtn2}));

    p = TabSheetConnection;
    // The members set below are second names for the widgets in m_connection, not further widgets.
    m_connection = TMailConnectionEdits::Build(p);
    DBEditHost = m_connection.Host;
    DBEditPort = m_connection.Port;
    DBEditUserID = m_connection.UserID;
    MaskEditPass1 = m_connection.Pass1;
    MaskEditPass2 = m_connection.Pass2;
    DBEditEmailAddress = m_connection.EmailAddress;
    Button1 = NamedButton(p, "Button1", QStringLiteral("&Save"));
    BitBtnCancel1 = NamedButton(p, "BitBtnCancel1", QStringLiteral("&Cancel"));
    QFormLayout *connection = m_connection.Layout;
    connection->addRow(Buttons({Button1, BitBtnCancel1}));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);

    Bind(DBEditHost, "EMAIL_HOST");
    Bind(DBEditPort, "EMAIL_PORT");
    Bind(DBEditUserID, "EMAIL_ID");
    Bind(DBEditEmailAddress, "EMAIL");
    connect(BitBtn1, &QPushButton::clicked, this, &TMailForm::BitBtn1Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TMailForm::BitBtn9Click);
    connect(SpeedButtonPatient, &QToolButton::clicked, this, &TMailForm::SpeedButtonPatientClick);
    connect(SpeedButtonAddress, &QToolButton::clicked, this, &TMailForm::SpeedButtonAddressClick);
    connect(SpeedButtonEmployee, &QToolButton::clicked, this,
            &TMailForm::SpeedButtonEmployeeClick);
    connect(Button1, &QPushButton::clicked, this, &TMailForm::Button1Click);
    connect(m_connection.ClearPassword, &QPushButton::clicked, this, &TMailForm::ClearPasswordClick);
    connect(BitBtn5, &QPushButton::clicked, this, &TMailForm::BitBtn5Click);
    // Deleting an item also takes it out of the list, and with no current item this deletes null,
    // which does nothing.
    connect(BitBtn4, &QPushButton::clicked, this, [this] { delete ListBox1->currentItem(); });
    for (QPushButton *cancel : {BitBtnCancel, BitBtn2, BitBtnCancel1})
        connect(cancel, &QPushButton::clicked, this, &TMailForm::CancelClick);
}

// Defined here because TTable is only declared in the header, and destroying the unique_ptr needs
// the complete type.
TMailForm::~TMailForm() = default;

// Ties an edit to a field of the practice record. The field name is kept as a pointer for as long
// as the connection lives, so it must be a literal or something as lasting.
void TMailForm::Bind(QLineEdit *edit, const char *field)
{
    // textEdited comes from the user's typing and not from setText, so loading the edits does not
    // write back; m_loading guards the same rule a second time.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, field] {
        if (m_loading || !m_firm->Active())
            return;
        // The first keystroke puts the record into edit; later ones find it there and just set the
        // field.
        if (m_firm->State() == TDataSetState::Browse)
            m_firm->Edit();
        m_firm->FieldByName(QLatin1String(field)).SetValue(edit->text().trimmed());
    });
}

void TMailForm::LoadSettings()
{
    m_loading = true;
    m_connection.Load(*m_firm);
    m_loading = false;
}

void TMailForm::FormSetup()
{
    // In settings mode the message and attachment tabs vanish and the connection tab comes to the
    // front.
    PageControl1->setTabVisible(0, !SettingsOnly);
    PageControl1->setTabVisible(1, !SettingsOnly);
    PageControl1->setCurrentWidget(SettingsOnly ? TabSheetConnection : TabSheetMessage);
    // EndUse closes the cursor, so it is opened anew for each use. A second call without a close
    // between keeps the open cursor and any edits pending in it.
    if (!m_firm->Active()) {
        CloneTableSettings(*m_firm, *PracticeData().Firm);
        m_firm->Open();
        m_firm->First();
    }
    // A port of 0 becomes 25, the standard SMTP port, before LoadSettings so that the edit shows
    // it. The record is then in edit: closing the window posts the 25, while Cancel drops it.
    if (m_firm->FieldByName(QStringLiteral("EMAIL_PORT")).AsInteger() == 0) {
        m_firm->Edit();
        m_firm->FieldByName(QStringLiteral("EMAIL_PORT")).SetAsInteger(25);
    }
    LoadSettings();
}

void TMailForm::SetRecipient(const QString &patient, const QString &contact,
                             const QString &employee, const QString &address)
{
    MaskEditPatient->setText(patient);
    MaskEditContact->setText(contact);
    MaskEditEmployee->setText(employee);
    EditAddress->setText(address);
}

// Turns a plain F5 in a code edit into a press of the list button beside it. With Shift, Ctrl or
// Alt held the key goes on to the edit as usual.
bool TMailForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = !(key->modifiers()
                             & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        if (key->key() == Qt::Key_F5 && plain) {
            if (watched == MaskEditPatient)
                SpeedButtonPatientClick();
            else if (watched == MaskEditContact)
                SpeedButtonAddressClick();
            else if (watched == MaskEditEmployee)
                SpeedButtonEmployeeClick();
            else
                return QDialog::eventFilter(watched, event);
            // The key is used up here, so the edit does not see it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The code fills its own edit and the address; the other two codes no longer apply.
void TMailForm::TakeRecipient(QLineEdit *code, const QString &value, const QString &address)
{
    for (QLineEdit *edit : {MaskEditPatient, MaskEditContact, MaskEditEmployee})
        edit->setText(edit == code ? value : QString());
    EditAddress->setText(address);
    // The recipient is complete at this point, so the user goes on with the subject.
    EditSubject->setFocus();
}

// Picks a patient from the registered list. The code and address are read from the shared patient
// table, so this relies on the list leaving that table on the chosen record.
void TMailForm::SpeedButtonPatientClick()
{
    TTable &patients = *PracticeData().Patient;
    try {
        if (PickFromRegisteredList(70, MaskEditPatient) == PickAccepted)
            TakeRecipient(MaskEditPatient, Field(patients, "CODE"), Field(patients, "EMAIL"));
        // Done after a cancelled pick too, so the shared table is back on its code index for
        // whatever uses it next.
        patients.SetIndexName(QStringLiteral("CODE"));
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
}

// Works as the patient list does, but with a contact window made for this call and started from
// the code already typed. The focus is set first, so a cancelled pick leaves the user in the
// address code.
void TMailForm::SpeedButtonAddressClick()
{
    MaskEditContact->setFocus();
    TTable &contacts = *PracticeData().Contact;
    auto list = FreshLocalisedWindow<TContactList>();
    try {
        if (list->PickContact(MaskEditContact->text(), 0, 0) == PickAccepted)
            TakeRecipient(MaskEditContact, Field(contacts, "CODE"), Field(contacts, "EMAIL"));
        contacts.SetIndexName(QStringLiteral("CODE"));
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
}

// The employee table is keyed by EMPLOYEE where the other two use CODE, both for the field read
// and for the index set afterwards.
void TMailForm::SpeedButtonEmployeeClick()
{
    TTable &employees = *PracticeData().Employee;
    try {
        if (PickFromRegisteredList(5, MaskEditEmployee) == PickAccepted)
            TakeRecipient(MaskEditEmployee, Field(employees, "EMPLOYEE"),
                          Field(employees, "EMAIL"));
        employees.SetIndexName(QStringLiteral("EMPLOYEE"));
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
}

void TMailForm::BitBtn9Click()
{
    // Asks for the spelling window to exist before its global pointer is used; if the pointer is
    // still null the button does nothing.
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(Memo1);
}

// Collects the message from the edits and starts the sending. The attachments travel as the file
// paths in the list, in the order they were added.
void TMailForm::BitBtn1Click()
{
    TMailMessage message;
    message.Recipients = EditAddress->text();
    message.Subject = EditSubject->text();
    message.Body = Memo1->toPlainText();
    for (int i = 0; i < ListBox1->count(); ++i)
        message.Attachments << ListBox1->item(i)->text();
    // The settings are read before the button is disabled, so an error here can return with Send
    // still usable.
    TMailSettings settings;
    try {
        settings = PracticeMailSettings(*m_firm);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return;
    }
    // Keeps a second click from sending the message again while the first is under way; the
    // callback below undoes both this and the cursor.
    BitBtn1->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // Closed before the answer, the window hears nothing of it; the message goes all the same.
    SendMailInBackground(settings, message, this, [this](const TMailResult &result) {
        BitBtn1->setEnabled(true);
        unsetCursor();
        // A message that was sent gets no notice; a failure is told once the button and cursor are
        // back.
        if (!result.Sent)
            TranslatedMessageDlg(result.Error, mtError, {mbOK});
    });
}

// Saves the connection settings. The password is checked before anything is posted, so two entries
// that do not match leave the typed settings pending and the window open.
void TMailForm::Button1Click()
{
    // In settings mode the record is put into edit even when nothing was typed, so the test below
    // does not return early and the window goes on to save and close.
    if (SettingsOnly && m_firm->State() == TDataSetState::Browse)
        m_firm->Edit();
    QString password;
    if (!m_connection.ReadPassword(password))
        return;
    // No password and no pending edit means there is nothing to save. A typed password alone
    // passes this test, and the record is put into edit for it below.
    if (password.isEmpty() && m_firm->State() == TDataSetState::Browse)
        return;
    try {
        if (m_firm->State() == TDataSetState::Browse)
            m_firm->Edit();
        StoreMailPassword(*m_firm, password);
        m_firm->Post();
        // Back into edit straight after the post, so that further typing continues on the same
        // record. A later Cancel then loses only what came after this save.
        m_firm->Edit();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return;
    }
    // Emptied so that another Save does not store the same password a second time.
    MaskEditPass1->clear();
    MaskEditPass2->clear();
    if (!password.isEmpty())
        m_connection.ClearPassword->setEnabled(true);
    // Closing runs EndUse, which posts the reopened edit, closes the cursor and resets
    // SettingsOnly.
    if (SettingsOnly)
        close();
    else
        TranslatedMessageDlg(QStringLiteral("Connection settings saved"), mtInformation, {mbOK});
}

// Unlike typing in the edits, this takes effect at once. The post covers the whole record, so a
// host or port typed but not yet saved is stored along with the removal.
void TMailForm::ClearPasswordClick()
{
    try {
        if (m_firm->State() == TDataSetState::Browse)
            m_firm->Edit();
        // The error has already been shown by the call, so this returns without a second message
        // and without posting.
        if (!m_connection.ClearStoredPassword(*m_firm))
            return;
        m_firm->Post();
        m_firm->Edit();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return;
    }
    TranslatedMessageDlg(QStringLiteral("Connection settings saved"), mtInformation, {mbOK});
}

void TMailForm::BitBtn5Click()
{
    TFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Adds one file for each use of the dialog and stores its path alone. The same file can be
    // added twice, as the list is not searched for it.
    if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ListBox1->addItem(dialog.selectedFiles().first());
}

void TMailForm::CancelClick()
{
    // The edit must be dropped before close, because EndUse posts whatever is pending: a port
    // changed from 25 to 587 would otherwise be stored in spite of Cancel.
    if (m_firm->Active() && m_firm->State() != TDataSetState::Browse)
        m_firm->Cancel();
    close();
}

// Ends one use of the window. Settings typed but not saved are posted here, so closing by the
// title bar or Escape keeps them; CancelClick is the way to discard them.
void TMailForm::EndUse()
{
    // Reset for the next use, so settings mode must be asked for again before each FormSetup.
    SettingsOnly = false;
    // QDialog answers a close of a visible window by rejecting it, which leads through done, so
    // one closing can come here twice. The second call finds the cursor closed and stops.
    if (!m_firm->Active())
        return;
    try {
        if (m_firm->State() != TDataSetState::Browse)
            m_firm->Post();
    } catch (const EDatabaseError &error) {
        // A record that cannot be posted is given up, so that the cursor leaves edit before it is
        // closed.
        m_firm->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
    m_firm->Close();
}

void TMailForm::closeEvent(QCloseEvent *event)
{
    EndUse();
    QDialog::closeEvent(event);
}

// Covers Escape and other endings that reach the dialog without a close event.
void TMailForm::done(int result)
{
    EndUse();
    QDialog::done(result);
}
