/*
 * Sends one claim module's files by stepping a script over a transport inside a modal window.
 * SetupTransmission must succeed first, as it loads the script and dial settings and creates the
 * transport; the first show event then calls StartTransmission, and RunNextStep queues itself
 * through the event loop until the script ends or is cancelled. Both endings start TimerClose,
 * whose timeout closes the window, and m_cancelled tells them apart. TransmitModuleClaims wraps
 * the whole run and afterwards processes the transfer log.
 */
#include "claims/formcommunications.h"

#include "claims/claimexchange.h"
#include "claims/modulecatalogue.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/windowplacement.h"
#include "platform/claimtransport.h"
#include "platform/modemtransport.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Holds the replacement factory in a local static, so it exists from the first call on, whatever
// the order in which other static objects are built. An empty function means that
// DefaultClaimTransport is used.
TClaimTransportFactory &TransportFactory()
{
    static TClaimTransportFactory factory;
    return factory;
}

const QSize PlainSize(342, 109);
const QSize TerminalSize(570, 408);

} // namespace

void SetClaimTransportFactory(TClaimTransportFactory factory)
{
    TransportFactory() = std::move(factory);
}

// The phone number alone decides: blank or only spaces gives the folder transport, anything else
// the modem. With no FileForm the modem name passed on is empty.
std::unique_ptr<TClaimTransport> DefaultClaimTransport(const TEMCSettings &settings)
{
    if (settings.Phone.trimmed().isEmpty())
        return std::make_unique<TFolderTransport>(TFolderTransport::ConfiguredFolder());
    const QString modem =
        FileForm ? FileForm->Firm->FieldByName(QStringLiteral("MODEM")).AsString() : QString();
    return std::make_unique<TModemTransport>(modem);
}

TFormCommunications::TFormCommunications(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormCommunications"));
    setWindowTitle(TranslateText(QStringLiteral("Communications")));
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    MemoLog = new QPlainTextEdit(this);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    // The log box is hidden and goes into no layout here; it collects the text that SaveLog writes
    // out.
    MemoLog->hide();
    Terminal = new QPlainTextEdit(this);
    Terminal->setObjectName(QStringLiteral("Terminal"));
    Terminal->setReadOnly(true);
    Terminal->hide();
    ButtonCancel = new QPushButton(TranslateText(QStringLiteral("&Cancel")), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    TimerClose = new QTimer(this);
    TimerClose->setSingleShot(true);
    // An interval of 0 closes the window on the next turn of the event loop, after the handler
    // that started the timer has returned. While the timer is active it also marks the window as
    // closing, which RunNextStep and closeEvent check.
    TimerClose->setInterval(0);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelStatus);
    layout->addWidget(Terminal, 1);
    layout->addLayout(buttons);
    resize(PlainSize);

    m_script.Display = [this](const QString &text) { ShowProgress(text); };
    m_script.Log = [this](const QString &line) { AddLog(line); };
    // Clock is looked up at each call, so one that is set after construction still counts.
    m_script.Clock = [this] { return Clock ? Clock() : QDateTime::currentDateTime(); };

    connect(ButtonCancel, &QPushButton::clicked, this, &TFormCommunications::ButtonCancelClick);
    connect(TimerClose, &QTimer::timeout, this, [this] { done(QDialog::Accepted); });
}

TFormCommunications::~TFormCommunications() = default;

void TFormCommunications::SetFileMask(const QString &moduleCode)
{
    // A code of " ABC " gives the mask "ABC*.*".
    FileMask = moduleCode.trimmed() + QStringLiteral("*.*");
}

// The order matters: the code is trimmed and upper-cased before it is used for the catalogue and
// the registered modules, and the dial settings are loaded before the transport, which is chosen
// by the phone number.
bool TFormCommunications::SetupTransmission(const QString &moduleCode)
{
    ModuleCode = moduleCode.trimmed().toUpper();
    SetFileMask(ModuleCode);
    const std::optional<TCatalogueModule> module = FindCatalogueModule(ModuleCode);
    if (!module) {
        TranslatedMessageDlg(QStringLiteral("Could not find selected electronic module!"),
                             mtError, mbOK);
        return false;
    }
    if (const QString error = m_script.Prepare(module->Script); !error.isEmpty()) {
        TranslatedMessageDlg(error, mtError, mbOK);
        return false;
    }
    LoadDialSettings();
    m_transport = TransportFactory() ? TransportFactory()(EMCSettings)
                                     : DefaultClaimTransport(EMCSettings);
    m_transport->Exchange = [this](const QString &line) { Terminal->appendPlainText(line); };
    // The script only borrows the pointer. m_transport owns the object and has to keep it for as
    // long as steps are run.
    m_script.Transport = m_transport.get();
    return true;
}

// Reads through a table of its own, so the cursor of the shared RegisteredModules stays where it
// is. When the module has no row there, EMCSettings keeps its values; in a new window they are
// empty, and DefaultClaimTransport then chooses the folder.
void TFormCommunications::LoadDialSettings()
{
    TTable registered;
    CloneTableSettings(registered, *FileForm->RegisteredModules);
    registered.Open();
    if (!registered.Locate(QStringLiteral("CODE"), {ModuleCode}))
        return;
    auto text = [&registered](const char *field) {
        return registered.FieldByName(QLatin1String(field)).AsString().trimmed();
    };
    EMCSettings.Phone = text("LOGIN_PHN");
    EMCSettings.DialString = QStringLiteral("atdt") + EMCSettings.Phone;
    EMCSettings.User = text("LOGIN_ID");
    EMCSettings.Password = text("LOGIN_PWD");
}

int TFormCommunications::ShowModal()
{
    return ExecModalDialog(*this);
}

void TFormCommunications::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for instance after being minimised; the flag keeps the
    // script from starting again.
    if (!m_started) {
        m_started = true;
        StartTransmission();
    }
}

void TFormCommunications::StartTransmission()
{
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
    AddLog(QStringLiteral("ELECTRONIC CLAIMS TRANSMISSION LOG for ") + DateToShortText(now.date())
           + u' ' + now.time().toString(QStringLiteral("h:mm:ss AP")));
    AddLog(QString());
    AddLog(QStringLiteral("Module ID: ") + ModuleCode);
    AddLog(QString());
    // "Send/Receive Files" may be the practice's first transfer: the answers need an
    // Incoming folder to land in even where no claim run has made it yet.
    if (QString failure; !CreateClaimFolders(&failure))
        TranslatedMessageDlg(failure, mtError, mbOK);
    // TransmitModuleClaims takes a transfer.log in Outgoing as the record of this run, so one left
    // by an earlier run has to go before the script starts.
    for (const QString &folder : {ClaimOutgoingFolder, ClaimIncomingFolder})
        QFile::remove(QDir(folder).filePath(QStringLiteral("transfer.log")));
    m_script.Variables = {EMCSettings.DialString, FileMask,          ClaimOutgoingFolder,
                          ClaimIncomingFolder,    EMCSettings.User, EMCSettings.Password};
    QTimer::singleShot(0, this, &TFormCommunications::RunNextStep);
}

// One command a turn, so the window paints and "&Cancel" is heard between them.
void TFormCommunications::RunNextStep()
{
    if (m_cancelled || TimerClose->isActive())
        return;
    // The flag is tested again after the step in case a cancel came while it ran.
    // ButtonCancelClick has then started the closing itself, and ScriptEnded must not run as well.
    if (m_script.Step() && !m_cancelled)
        QTimer::singleShot(0, this, &TFormCommunications::RunNextStep);
    else if (!m_cancelled)
        ScriptEnded();
}

void TFormCommunications::ScriptEnded()
{
    // The line is dropped before any message appears, or the call would stay open until the user
    // answered.
    if (m_transport)
        m_transport->HangUp();
    if (!m_script.Error().isEmpty()) {
        LabelStatus->setText(m_script.Error());
        TranslatedMessageDlg(m_script.Error(), mtError, mbOK);
    }
    TimerClose->start();
}

void TFormCommunications::ShowProgress(const QString &text)
{
    LabelStatus->setText(text);
    AddLog(text);
}

// Reached from the button, Esc and the close box. The caption serves as the guard: once it reads
// "Cancelling...", further calls do nothing. The script is cleared as well as the transport
// cancelled, so no later command is left to run.
void TFormCommunications::ButtonCancelClick()
{
    if (ButtonCancel->text() != TranslateText(QStringLiteral("&Cancel")))
        return;
    m_cancelled = true;
    m_script.Clear();
    if (m_transport)
        m_transport->Cancel();
    ButtonCancel->setText(TranslateText(QStringLiteral("Cancelling...")));
    ShowProgress(TranslateText(QStringLiteral("Cancelling...")));
    TimerClose->start();
}

void TFormCommunications::ToggleTerminal()
{
    // Hiding a dialog ends its modal loop and with it the call, so the window changes in
    // place: its painting held until it stands centred at its new size.
    const bool show = Terminal->isHidden();
    setUpdatesEnabled(false);
    Terminal->setVisible(show);
    // The layout's minimum follows the terminal at once, or the small size is refused.
    layout()->activate();
    resize(show ? TerminalSize : PlainSize);
    CenterForm(this);
    setUpdatesEnabled(true);
}

void TFormCommunications::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        // A held key repeats its releases too: only the real one switches.
        if (!event->isAutoRepeat())
            ToggleTerminal();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void TFormCommunications::AddLog(const QString &line)
{
    MemoLog->appendPlainText(line);
}

void TFormCommunications::SaveLog()
{
    // closeEvent and done both come here, and the first call writes the file. The flag is set
    // before the file is opened, so a failed open is not tried again; a window that never started
    // leaves the old log alone.
    if (m_logSaved || !m_started)
        return;
    m_logSaved = true;
    QFile file(QDir(ClaimFolder).filePath(QStringLiteral("transmission.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream(&file) << MemoLog->toPlainText() << '\n';
}

void TFormCommunications::closeEvent(QCloseEvent *event)
{
    // The window closes itself when the script ends; the close box cancels first.
    if (!TimerClose->isActive() && m_started && !m_script.Finished())
        ButtonCancelClick();
    SaveLog();
    QDialog::closeEvent(event);
}

void TFormCommunications::done(int result)
{
    SaveLog();
    QDialog::done(result);
}

void TransmitModuleClaims(const QString &moduleCode, QWidget *parent)
{
    // The inner block destroys the window and its transport before the log is processed.
    // WasCancelled has to be read inside it, because the window closes with Accepted even after a
    // cancel.
    bool cancelled = false;
    {
        TFormCommunications window(parent);
        if (window.SetupTransmission(moduleCode))
            window.ShowModal();
        cancelled = window.WasCancelled();
    }
    if (cancelled)
        return;
    // A failed setup still reads the log: it moves only the files it lists as sent.
    if (!QFile::exists(QDir(ClaimOutgoingFolder).filePath(QStringLiteral("transfer.log"))))
        return;
    try {
        ProcessTransferLog();
    } catch (const std::exception &error) {
        TranslatedMessageDlg(QString::fromStdString(error.what()), mtError, mbOK);
    }
}
