#pragma once

#include "platform/modulescript.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TClaimTransport;

// The dial settings of the module being sent.
struct TEMCSettings
{
    QString Phone; // the module's number; none: the module has no dial-up
    QString DialString;
    QString User;
    QString Password;
};

// Makes the transport of a transmission: DefaultClaimTransport unless replaced (tests hand
// in a line of their own).
using TClaimTransportFactory =
    std::function<std::unique_ptr<TClaimTransport>(const TEMCSettings &settings)>;
void SetClaimTransportFactory(TClaimTransportFactory factory);

// A module with a phone number is called through the practice's modem (the practice
// record's MODEM); one without goes through the workstation's exchange folder.
std::unique_ptr<TClaimTransport> DefaultClaimTransport(const TEMCSettings &settings);

// "Communications": sends a direct claim module's files by running its script over the
// transport, keeping a log on screen and, when it closes, in ClaimFolder's
// "transmission.log". The call is ended when the script ends or is cancelled.
class TFormCommunications : public QDialog
{
    Q_OBJECT

public:
    explicit TFormCommunications(QWidget *parent = nullptr);
    ~TFormCommunications() override;

    // False (after a message) when the module is not in the catalogue or its script is
    // refused; the window is then not to be shown.
    bool SetupTransmission(const QString &moduleCode);
    void SetFileMask(const QString &moduleCode);
    void LoadDialSettings();
    // Shown modally; the script starts as the window appears and the window closes
    // itself when it ends.
    int ShowModal();
    void StartTransmission();
    bool WasCancelled() const { return m_cancelled; }
    void ShowProgress(const QString &text);
    void ButtonCancelClick();
    void ToggleTerminal();

    QString ModuleCode;
    QString FileMask;
    TEMCSettings EMCSettings;
    std::function<QDateTime()> Clock;

    QLabel *LabelStatus;
    QPlainTextEdit *MemoLog;
    QPlainTextEdit *Terminal;
    QPushButton *ButtonCancel;
    QTimer *TimerClose;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void done(int result) override;
    // Esc is the cancel button.
    void reject() override { ButtonCancelClick(); }

private:
    void AddLog(const QString &line);
    void RunNextStep();
    void ScriptEnded();
    void SaveLog();

    TModuleScript m_script;
    std::unique_ptr<TClaimTransport> m_transport;
    bool m_cancelled = false;
    bool m_started = false;
    bool m_logSaved = false;
};

// Sends the module's claims: the transmission window when the module can be prepared,
// then, unless the user cancelled, the transfer log of Outgoing (its sent files move to
// Sent and their batches are closed). A log that cannot be read is said.
void TransmitModuleClaims(const QString &moduleCode, QWidget *parent = nullptr);
