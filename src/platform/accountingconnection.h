#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// A failure the accounting program's connection reports; Message() is for the user.
class EAccountingError : public std::runtime_error
{
public:
    explicit EAccountingError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The accounting program's company file as a direct posting uses it: the account list and
// the general-journal entries. Every call that fails throws EAccountingError.
class TAccountingConnection
{
public:
    virtual ~TAccountingConnection() = default;
    virtual void SetDebugLogPath(const QString &path) = 0;
    virtual void Open(const QString &text, const QString &applicationName, int openMode,
                      const QString &companyFile) = 0;
    // Loads the account list of a kind (0: all) and name (empty: all).
    virtual void LoadAccounts(int kind, const QString &name) = 0;
    // Searches the account list by name; 1 when the account exists. The account found is
    // the one the two calls after it describe.
    virtual int SearchAccount(const QString &name) = 0;
    virtual int FoundAccountType() = 0;
    virtual QString FoundAccountFullName() = 0;
    virtual void NewJournalEntry(const QDate &date) = 0;
    // amount: currency units of 1/10000, positive.
    virtual void AddJournalLine(const QString &account, qint64 amount, bool debit,
                                const QString &memo) = 0;
    virtual void SaveJournalEntries() = 0;
    virtual void Close() = 0;
};

using TAccountingConnectionFactory = std::function<std::unique_ptr<TAccountingConnection>()>;

// Installs the workstation's connection; an empty factory restores the system's own, which
// on this system cannot open.
void SetAccountingConnectionFactory(TAccountingConnectionFactory factory);
std::unique_ptr<TAccountingConnection> CreateAccountingConnection();
QString NoAccountingConnectionMessage();
