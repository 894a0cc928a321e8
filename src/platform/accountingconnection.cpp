/*
 * Gives callers a connection from the installed factory or, when none is set, a fallback that
 * reports the feature as unavailable. Callers need no check of their own: they get an object
 * either way and learn of the lack as an EAccountingError.
 */
#include "platform/accountingconnection.h"

namespace {

TAccountingConnectionFactory &Factory()
{
    static TAccountingConnectionFactory factory;
    return factory;
}

// The accounting program's connection is a Windows component: here every call fails.
class TUnavailableConnection : public TAccountingConnection
{
public:
    void SetDebugLogPath(const QString &) override {}
    void Open(const QString &, const QString &, int, const QString &) override { Fail(); }
    void LoadAccounts(int, const QString &) override { Fail(); }
    int SearchAccount(const QString &) override { Fail(); }
    int FoundAccountType() override { Fail(); }
    QString FoundAccountFullName() override { Fail(); }
    void NewJournalEntry(const QDate &) override { Fail(); }
    void AddJournalLine(const QString &, qint64, bool, const QString &) override { Fail(); }
    void SaveJournalEntries() override { Fail(); }
    // Does not throw, so tidying up after a failed Open raises no second error.
    void Close() override {}

private:
    // Being noreturn, it lets the methods with a result end without a return statement.
    [[noreturn]] static void Fail() { throw EAccountingError(NoAccountingConnectionMessage()); }
};

} // namespace

void SetAccountingConnectionFactory(TAccountingConnectionFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<TAccountingConnection> CreateAccountingConnection()
{
    if (Factory())
        return Factory()();
    return std::make_unique<TUnavailableConnection>();
}

QString NoAccountingConnectionMessage()
{
    return QStringLiteral("Posting directly to QuickBooks is not available on this system.");
}
