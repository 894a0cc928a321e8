/*
 * Collects the choices for a PDF, e-mail or e-fax output in one window and starts the outside mail
 * client for a finished document. The window loads its defaults from the caller's TPdfOptions and
 * the practice's option set, and OK writes both back. For e-mail and fax, OK also fills the global
 * Mail values, which StartMailClient reads later; the document must therefore be written to the
 * path left in the options before the client is started. The mail client's path is kept per
 * workstation in QSettings, apart from the practice's options.
 */
#include "reports/pdfoutput.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/optionset.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/localisedform.h"
#include "framework/callback.h"
#include "framework/messagedlg.h"
#include "framework/picklist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

TOutputMode OutputMode = TOutputMode::None;
QString MailTo;
QString MailFrom;
QString MailSubject;
QString MailBody;
QString MailFileName;
// An empty function tests as false, which is how PickFrom knows that it must show the registered
// lists.
std::function<bool(int list, TPickedPerson &person)> PickEmailPerson;

namespace {

// The fax server's name has a fixed place in the practice's option text: 20 characters from
// position 106, counted from 1, so up to position 125.
constexpr int FaxServerPosition = 106;
constexpr int FaxServerLength = 20;
const char MailClientKey[] = "MailClient";
const char ClientMakerAddress[] = "https://www.thunderbird.net";

QSettings WorkstationSettings()
{
    return QSettings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
}

} // namespace

QString PdfFileNameFor(const QString &typed)
{
    // Only the last three letters are compared: "Statement.PDF" stays as it is and "statement"
    // becomes "statement.pdf".
    if (typed.right(3).toUpper() == u"PDF")
        return typed;
    return typed + QStringLiteral(".pdf");
}

QString PrivateOutputFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.quillomar");
    folder += QStringLiteral("/output");
    // Does nothing when the folder is already there. The permissions below are set on every call,
    // so a folder whose rights were changed meanwhile gets them back.
    QDir().mkpath(folder);
    // The documents hold patients' accounts: nobody but their owner may read them.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
    return folder + u'/';
}

QString MailClientPath()
{
    // A configured path is returned without looking whether the program exists; StartMailClient
    // does that check. The fixed path at the end is for a system where the search finds nothing,
    // so that the error text still has a place to name.
    const QString configured = WorkstationSettings().value(QLatin1String(MailClientKey)).toString();
    if (!configured.isEmpty())
        return configured;
    const QString thunderbird = QStandardPaths::findExecutable(QStringLiteral("thunderbird"));
    return thunderbird.isEmpty() ? QStringLiteral("/usr/bin/thunderbird") : thunderbird;
}

void SetMailClientPath(const QString &path)
{
    QSettings settings = WorkstationSettings();
    if (path.isEmpty())
        settings.remove(QLatin1String(MailClientKey));
    else
        settings.setValue(QLatin1String(MailClientKey), path);
}

QStringList MailClientArguments(const QString &to, const QString &subject, const QString &body,
                                const QString &attachment)
{
    // Each option is directly followed by its value, so the order of the list matters. The "--"
    // marks, by the usual convention, the end of the options, and the address comes last.
    return {QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
            QStringLiteral("--body"),  body,  QStringLiteral("--attach"),
            attachment,                QStringLiteral("--"), to};
}

QString StartMailClient()
{
    // The path alone does not tell a configured client from one that was searched for, so the
    // setting is read here as well. Only an unconfigured client may be replaced by xdg-email.
    const bool configured = !WorkstationSettings().value(QLatin1String(MailClientKey)).toString().isEmpty();
    QString client = MailClientPath();
    if (!configured && !QFileInfo(client).isExecutable()) {
        const QString xdg = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        if (!xdg.isEmpty())
            client = xdg;
    }
    const QFileInfo program(client);
    // The test for a file is needed besides the one for execution, because a folder can carry the
    // execute right too.
    if (!program.isFile() || !program.isExecutable()) {
        // The path checked is the path named, so the user can put the client where we look.
        return QStringLiteral("Mozilla Thunderbird is not installed.  Quillomar uses Mozilla "
                              "Thunderbird as its standard Email client.  ")
               + u'\n'
               + QStringLiteral(
                   "Please be sure that Mozilla Thunderbird is installed in the folder:")
               + QStringLiteral("\n\n") + MailClientPath() + QStringLiteral("\n\n")
               + QStringLiteral("Mozilla Thunderbird is a free, open-source email client "
                                "available from:  ")
               + QLatin1String(ClientMakerAddress);
    }
    // OKClick leaves a bare name such as "QuillomarDocument.pdf" in MailFileName and puts the
    // document in the private folder, so the same folder is added here. An absolute name is taken
    // as it stands.
    const QString attachment = QFileInfo(MailFileName).isAbsolute()
                                   ? MailFileName
                                   : PrivateOutputFolder() + MailFileName;
    QProcess::startDetached(client, MailClientArguments(MailTo, MailSubject, MailBody, attachment));
    return {};
}

// Builds the panels of all three modes and shows just the one that belongs to the mode. The other
// methods can therefore read every edit and box without testing for null. The options are held by
// reference, so the caller's object must outlive the window.
TPDFOptionForm::TPDFOptionForm(TOutputMode mode, TPdfOptions &options, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_options(options)
{
    setObjectName(QStringLiteral("PDFOptionForm"));
    setWindowTitle(mode == TOutputMode::Pdf     ? QStringLiteral("Create PDF")
                   : mode == TOutputMode::Email ? QStringLiteral("Email Document")
                                                : QStringLiteral("E-Fax Document"));
    auto *layout = new QVBoxLayout(this);
    const auto line = [this](QGridLayout *grid, int row, const char *caption, const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        auto *label = new QLabel(QLatin1String(caption), this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    const auto memo = [this](QGridLayout *grid, int row, const char *caption, const char *name) {
        auto *edit = new QPlainTextEdit(this);
        edit->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    const auto check = [this](QGridLayout *grid, int row, const char *caption, const char *name) {
        auto *box = new QCheckBox(QLatin1String(caption), this);
        box->setObjectName(QLatin1String(name));
        grid->addWidget(box, row, 1);
        return box;
    };

    auto *pdfPanel = new QGroupBox(this);
    pdfPanel->setObjectName(QStringLiteral("PanelPDF"));
    auto *pdfGrid = new QGridLayout(pdfPanel);
    EditFileName = line(pdfGrid, 0, "&File Name", "EditFileName");
    auto *select = new QPushButton(QStringLiteral("..."), pdfPanel);
    select->setObjectName(QStringLiteral("ButtonSelectFile"));
    select->setToolTip(QStringLiteral("Select file [F5]"));
    pdfGrid->addWidget(select, 0, 2);
    connect(select, &QPushButton::clicked, this, &TPDFOptionForm::SelectFile);
    // Lets eventFilter see F5 before the edit does.
    EditFileName->installEventFilter(this);
    pdfGrid->addWidget(new QLabel(QStringLiteral("Security"), pdfPanel), 1, 0);
    EditPassword = line(pdfGrid, 2, "&Password", "EditPassword");
    ComboEncryption = new QComboBox(pdfPanel);
    ComboEncryption->setObjectName(QStringLiteral("ComboEncryption"));
    ComboEncryption->addItems({QStringLiteral("40 bit"), QStringLiteral("128 bit")});
    pdfGrid->addWidget(new QLabel(QStringLiteral("Encryption"), pdfPanel), 3, 0);
    pdfGrid->addWidget(ComboEncryption, 3, 1);
    CheckPrinting = check(pdfGrid, 4, "Allow P&rinting", "CheckPrinting");
    CheckCopy = check(pdfGrid, 5, "Allow C&ut and Paste", "CheckCopy");
    pdfGrid->addWidget(new QLabel(QStringLiteral("Options"), pdfPanel), 6, 0);
    CheckCompress = check(pdfGrid, 7, "C&ompress PDF", "CheckCompress");
    CheckLaunch = check(pdfGrid, 8, "&Launch Acrobat", "CheckLaunch");
    CheckThumbnails = check(pdfGrid, 9, "Add &Thumbnails", "CheckThumbnails");
    connect(EditPassword, &QLineEdit::textChanged, this, &TPDFOptionForm::PasswordChanged);

    auto *emailPanel = new QGroupBox(this);
    emailPanel->setObjectName(QStringLiteral("PanelEmail"));
    auto *emailGrid = new QGridLayout(emailPanel);
    EditAddress = line(emailGrid, 0, "Address", "EditAddress");
    const char *picks[] = {"Patients", "Names and Addresses", "Providers and Employees"};
    // The button's index is the list number that PickFrom passes on; the order of the captions
    // must match the arrays in PickFromPersonList.
    for (int i = 0; i < 3; ++i) {
        auto *pick = new QPushButton(QLatin1String(picks[i]), emailPanel);
        pick->setObjectName(QStringLiteral("ButtonPick%1").arg(i));
        emailGrid->addWidget(pick, 1 + i, 1);
        connect(pick, &QPushButton::clicked, this, [this, i] { PickFrom(i); });
    }
    EditSubject = line(emailGrid, 4, "Subject", "EditSubject");
    MemoMessage = memo(emailGrid, 5, "Message", "MemoMessage");

    auto *faxPanel = new QGroupBox(this);
    faxPanel->setObjectName(QStringLiteral("PanelFax"));
    auto *faxGrid = new QGridLayout(faxPanel);
    EditFaxNumber = line(faxGrid, 0, "Fax Number", "EditFaxNumber");
    EditFaxServer = line(faxGrid, 1, "Fax Server", "EditFaxServer");
    EditFaxSubject = line(faxGrid, 2, "Subject", "EditFaxSubject");
    MemoFaxMessage = memo(faxGrid, 3, "Message", "MemoFaxMessage");

    pdfPanel->setVisible(mode == TOutputMode::Pdf);
    emailPanel->setVisible(mode == TOutputMode::Email);
    faxPanel->setVisible(mode == TOutputMode::Fax);
    layout->addWidget(pdfPanel);
    layout->addWidget(emailPanel);
    layout->addWidget(faxPanel);
    auto *buttons = new QHBoxLayout;
    ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOK->setObjectName(QStringLiteral("BitBtnOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, &TPDFOptionForm::OKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The file name edit is hidden in these modes, so a fixed name keeps OKClick from stopping at
    // its empty-name check. This changes the caller's options at once, even if the window is
    // cancelled afterwards.
    if (mode != TOutputMode::Pdf)
        m_options.FileName = QStringLiteral("QuillomarDocument.pdf");
    EditFileName->setText(m_options.FileName);
    EditPassword->setText(m_options.Password);
    ComboEncryption->setCurrentIndex(m_options.Use128Bit ? 1 : 0);
    LoadPracticeOptions();
    // Setting an empty password in an empty edit sends no textChanged, so the dependent controls
    // are brought into line by hand.
    PasswordChanged();
    if (mode == TOutputMode::Pdf)
        EditFileName->setFocus();
    else if (mode == TOutputMode::Email)
        EditAddress->setFocus();
    else
        EditFaxNumber->setFocus();
}

// Without an open Firm table the boxes stay unchecked and the fax server empty. The flag numbers
// 77 to 81 must stay the same as in SavePracticeOptions.
void TPDFOptionForm::LoadPracticeOptions()
{
    if (!FileForm || !FileForm->Firm->Active())
        return;
    TPracticeOptionSet options;
    options.Load();
    CheckCompress->setChecked(options.GetFlag(77));
    CheckLaunch->setChecked(options.GetFlag(78));
    CheckThumbnails->setChecked(options.GetFlag(79));
    CheckPrinting->setChecked(options.GetFlag(80));
    CheckCopy->setChecked(options.GetFlag(81));
    // QString counts from 0, so position 106 is index 105. The trim removes the spaces that pad
    // the name to its full length.
    EditFaxServer->setText(options.Options().mid(FaxServerPosition - 1, FaxServerLength).trimmed());
}

void TPDFOptionForm::SavePracticeOptions()
{
    if (!FileForm || !FileForm->Firm->Active())
        return;
    // OKClick calls this before anything else and goes on with the output whatever happens here,
    // so no exception may leave this method.
    try {
        TPracticeOptionSet options;
        // The options are read afresh before the change, so that saving alters just this mode's
        // part and keeps what else the record holds by now.
        options.Load();
        if (m_mode == TOutputMode::Pdf) {
            options.SetFlag(77, CheckCompress->isChecked());
            options.SetFlag(78, CheckLaunch->isChecked());
            options.SetFlag(79, CheckThumbnails->isChecked());
            options.SetFlag(80, CheckPrinting->isChecked());
            options.SetFlag(81, CheckCopy->isChecked());
        } else if (m_mode == TOutputMode::Fax) {
            QString text = options.Options();
            // The name is cut or padded to exactly 20 characters, so that everything behind it in
            // the text keeps its position: "faxhost" is stored with 13 spaces after it.
            text.replace(FaxServerPosition - 1, FaxServerLength,
                         EditFaxServer->text().left(FaxServerLength).leftJustified(FaxServerLength));
            options.SetOptions(text);
        } else {
            // The e-mail panel has no settings to keep, so the record is not written.
            return;
        }
        options.Save();
    } catch (...) {
        // The record held on another workstation: the settings are not kept this time.
        FileForm->Firm->Cancel();
    }
}

// Encryption and the two permissions mean something only with a password. Disabling a box does not
// clear its tick, which OKClick takes into account.
void TPDFOptionForm::PasswordChanged()
{
    const bool on = !EditPassword->text().isEmpty();
    ComboEncryption->setEnabled(on);
    CheckPrinting->setEnabled(on);
    CheckCopy->setEnabled(on);
}

void TPDFOptionForm::SelectFile()
{
    TFileDialog dialog(this, QStringLiteral("PDF Name"), EditFileName->text(),
                       QStringLiteral("PDF files (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // A cancelled dialog leaves the typed name alone. The test for an empty list must come before
    // constFirst, which needs at least one entry.
    if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        EditFileName->setText(dialog.selectedFiles().constFirst());
}

bool TPDFOptionForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditFileName && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        SelectFile();
        // The key is used up here and does not reach the edit; other events go on to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPDFOptionForm::PickFrom(int list)
{
    // Done before the list opens, so that the address edit is the window's focus once the list is
    // closed, whether or not someone was picked.
    EditAddress->setFocus();
    TPickedPerson person;
    const bool picked =
        PickEmailPerson ? PickEmailPerson(list, person) : PickFromPersonList(list, person);
    if (picked)
        PickedPerson(person.Email, person.FirstName, person.Middle, person.LastName);
}

// The registered lists of patients (70), names and addresses (8) and employees (5); the
// chosen row stays current in the list's shared table.
bool TPDFOptionForm::PickFromPersonList(int list, TPickedPerson &person)
{
    if (!FileForm)
        return false;
    // Both arrays are read with the button's index and must keep the same order: list 1 shows
    // registered list 8 and reads the Contact table. The range test comes first in the condition,
    // so numbers is not read with a wrong index.
    static const int numbers[] = {70, 8, 5};
    TTable *const tables[] = {FileForm->Patient, FileForm->Contact, FileForm->Employee};
    if (list < 0 || list > 2 || PickFromRegisteredList(numbers[list], nullptr) != PickAccepted)
        return false;
    TTable &table = *tables[list];
    const auto text = [&table](const char *name) {
        return table.FieldByName(QLatin1String(name)).AsString();
    };
    person.Email = text("EMAIL");
    person.FirstName = text("FIRSTNAME");
    person.Middle = text("MIDDLE");
    person.LastName = text("LASTNAME");
    return true;
}

void TPDFOptionForm::PickedPerson(const QString &email, const QString &first,
                                  const QString &middle, const QString &last)
{
    if (!email.trimmed().isEmpty()) {
        EditAddress->setText(email);
        return;
    }
    // Built for the warning only: "First", "M" and "Last" give "First M. Last".
    QString name = first + u' ';
    if (!middle.trimmed().isEmpty())
        name += middle.trimmed() + u'.';
    name += u' ' + last.trimmed();
    TranslatedMessageDlg(name + QStringLiteral(" has no E-Mail address."), mtWarning, mbOK);
    // An address left from an earlier pick would otherwise stay and send the document to someone
    // other than the person just chosen.
    EditAddress->clear();
}

void TPDFOptionForm::OKClick()
{
    // Runs before the file name is checked, so the settings are kept even when the window stays
    // open because the name is missing.
    SavePracticeOptions();
    const QString typed = EditFileName->text();
    if (typed.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("File name missing"), mtWarning, mbOK);
        return;
    }
    m_options.FileName = PdfFileNameFor(typed);
    m_options.Compress = CheckCompress->isChecked();
    m_options.Password = EditPassword->text();
    m_options.Use128Bit = ComboEncryption->currentIndex() == 1;
    // A box keeps its tick while it is disabled, so the password is tested as well: without one,
    // both permissions are passed on as false.
    m_options.AllowPrinting = !m_options.Password.isEmpty() && CheckPrinting->isChecked();
    m_options.AllowCopy = !m_options.Password.isEmpty() && CheckCopy->isChecked();
    m_options.LaunchViewer = CheckLaunch->isChecked();
    m_options.Thumbnails = CheckThumbnails->isChecked();
    if (m_mode == TOutputMode::Email) {
        MailTo = EditAddress->text();
        MailSubject = EditSubject->text();
        MailBody = MemoMessage->toPlainText();
        // The bare name must be taken before the next line puts the folder in front. The options
        // then hold the full path for writing the document, and MailFileName the short name, to
        // which StartMailClient adds the folder again.
        MailFileName = m_options.FileName;
        m_options.FileName = PrivateOutputFolder() + m_options.FileName;
    } else if (m_mode == TOutputMode::Fax) {
        // A fax goes out as mail to the number at the fax server: "5550100" and "faxhost" give
        // "5550100@faxhost". Both parts are trimmed, since a space inside would break the address.
        MailTo = EditFaxNumber->text().trimmed() + u'@' + EditFaxServer->text().trimmed();
        MailSubject = EditFaxSubject->text();
        MailBody = MemoFaxMessage->toPlainText();
        MailFileName = m_options.FileName;
        m_options.FileName = PrivateOutputFolder() + m_options.FileName;
    }
    accept();
}
