#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// How a direct claim module's files reach the clearinghouse and its answers come back: by a
// call through the practice's modem (TModemTransport), or through a folder that the
// clearinghouse's own upload client watches. Every call answers an error text, empty on
// success.
class TClaimTransport
{
public:
    virtual ~TClaimTransport() = default;

    virtual QString Send(const QString &text) = 0;
    virtual QString Wait(const QString &text, int seconds) = 0;
    // Delivers one file; the file itself stays where it is.
    virtual QString Upload(const QString &filePath) = 0;
    // Moves the answers waiting for us into the folder; their names in received.
    virtual QString Download(const QString &folder, QStringList &received) = 0;
    // Stops what is running (its call then answers an error) and ends the call.
    virtual void Cancel() {}
    // Ends the call, when there is one.
    virtual void HangUp() {}

    // Called with every line of the exchange, for the window's terminal view.
    std::function<void(const QString &line)> Exchange;

protected:
    void Show(const QString &line) const
    {
        if (Exchange)
            Exchange(line);
    }
};

// Claim files are copied into the exchange folder; every "*.RSP" file found there is an
// answer and is moved out of it. Send and Wait have nothing to talk to and succeed.
class TFolderTransport : public TClaimTransport
{
public:
    explicit TFolderTransport(const QString &folder);

    // The workstation's exchange folder ("DirectModules/ExchangeFolder").
    static QString ConfiguredFolder();
    static void SetConfiguredFolder(const QString &folder);

    QString Send(const QString &text) override;
    QString Wait(const QString &text, int seconds) override;
    QString Upload(const QString &filePath) override;
    QString Download(const QString &folder, QStringList &received) override;

private:
    QString FolderError() const;

    QString m_folder;
};
