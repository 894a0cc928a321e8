#pragma once

#include "data/engine/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>

class QFile;
class TAccountingConnection;
class TTable;

// The accounts of a posting run, trimmed.
struct TPostingAccounts
{
    QString AR, Income, Bank, Inventory, COGS;
};

// What a posting needs of one transaction line and its billing code.
struct TPostingLine
{
    QDate Date;
    QString Client;
    qint64 Invoice = 0;
    QString Employee;
    QString Code;
    TMoney Extended;
    TDecimal Units{0, 5};
    // Of the billing code; all empty when the code is not on file.
    bool CodeFound = false;
    QString CodeType, GL, GLInv, GLCogs;
    bool Inventory = false;
    TMoney UnitCost;
};

// The account a line posts against: the code's GL, else the bank account for a code type
// beginning "P" (patient charges and payments), else the income account.
QString LineAccount(const TPostingLine &line, const TPostingAccounts &accounts);
// The cost moved out of inventory by the line, negative for a sale, rounded half to even
// to the cent; zero when the line takes no cost posting (not an inventory code, or no
// inventory or cost account on the code).
TMoney CostAmount(const TPostingLine &line);
QString PostingMemo(const TPostingLine &line);

// The IIF text the accounting program imports. Amounts are written with "." and dates as
// MM/DD/YYYY whatever the workstation's settings, as the importer reads them.
namespace Iif {
QString Amount(const TMoney &amount);
QString Date(const QDate &date);
QByteArray Header();
// The posting group and, where there is one, the cost group of a line, CR LF ended.
QByteArray Groups(const TPostingLine &line, const TPostingAccounts &accounts);
} // namespace Iif

// Reads the current line of a transaction cursor and its billing code (the code cursor on
// index CODE is moved), costing at the average when average is set.
TPostingLine ReadPostingLine(TTable &tran, TTable &code, bool average);

// An IIF run over the unposted lines dated from From to To (an invalid date is open), in
// date order, in chunks: each chunk marks its lines POSTED in one short transaction,
// appends exactly the lines it marked and flushes the file before it commits. The file is
// written under a temporary name and renamed onto the chosen one at the end, also after an
// error, so it holds exactly the lines this run marked.
class TIifPostingRun
{
public:
    TIifPostingRun(TTable &tranSource, TTable &codeSource, const TPostingAccounts &accounts,
                   bool average);
    ~TIifPostingRun();

    QDate From, To;
    int ChunkSize = 250;
    // The file seam: writes and flushes the bytes; false on failure.
    std::function<bool(QFile &, const QByteArray &)> Write;
    // After each chunk, with the number of lines sent so far.
    std::function<void(int)> Progress;

    // Empty on success, else the error, naming how many lines were sent into which file.
    QString Run(const QString &fileName);
    int Sent() const { return m_sent; }

private:
    TTable &m_tranSource;
    TTable &m_codeSource;
    TPostingAccounts m_accounts;
    bool m_average;
    int m_sent = 0;
};

// A direct run into the accounting program's company file through its connection: the
// accounts checked first, then one journal entry per line (and one for its cost), each line
// marked POSTED once its entries were saved.
class TDirectPostingRun
{
public:
    // Which account edit an account refusal names.
    enum TAccountField { NoField = -1, ARField, IncomeField, BankField, InventoryField, COGSField };

    TDirectPostingRun(TTable &tranSource, TTable &codeSource, TAccountingConnection &connection,
                      const TPostingAccounts &accounts, bool average);

    QDate From, To;
    TPostingAccounts Accounts; // the full names once checked

    // Opens the company file and checks the five accounts; empty on success, else the
    // message, with field set to the account it names. Connection errors throw.
    QString OpenAndCheck(const QString &companyFile, TAccountField *field);
    // The walk; empty on success, else the connection's error (the lines sent before it stay
    // marked).
    QString Post();
    int Sent() const { return m_sent; }

private:
    QString FullName(const QString &name);

    TTable &m_tranSource;
    TTable &m_codeSource;
    TAccountingConnection &m_connection;
    bool m_average;
    int m_sent = 0;
};
