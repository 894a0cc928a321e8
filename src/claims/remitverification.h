#pragma once

#include "claims/ansi835parser.h"
#include "data/engine/writtenrows.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class TTable;

// The check of a remittance claim's writes, after them and before its commit. It reads back
// what the claim's transaction really wrote, not what the reconciliation meant it to: every
// ledger line, bill and deposit row the connection wrote in it. A fault rolls the claim back
// and holds it, so a case nobody foresaw is held, not posted. What it holds to:
// - money only on the claim's bill: no line or bill row of another bill written;
// - the bill's lines moved as the claim's postings mean;
// - no line of the bill left owing below nothing or past its charge (unless the claim was
//   paid twice, which leaves a credit to refund);
// - the check's deposit applied exactly what its payment lines on the bill moved by, and no
//   other deposit touched;
// - the deposit not applied past what its check pays its claims.
class TRemitVerification
{
public:
    // One for the claims of a run, one claim after the other.
    TRemitVerification();
    ~TRemitVerification();
    TRemitVerification(const TRemitVerification &) = delete;
    TRemitVerification &operator=(const TRemitVerification &) = delete;

    // Before a claim's writes: reads the claim's bill and the check's deposit (0 while the
    // check has none; the claim's transaction then writes it), and from here on keeps the
    // rows the connection writes.
    void Begin(qint64 bill, qint64 deposit);
    // After the claim's writes: empty when they hold, else the fault, as said in the run's
    // list. deposit is the check's deposit now; most the highest its APPLIED may reach (what
    // the check pays its claims); postings what was meant to be written.
    QString Check(qint64 deposit, TMoney most, const QList<TANSI835Parser::TTransaction> &postings,
                  bool paidTwice);

    // The bill's money as it stands: per item, what the lines left of its charge; the
    // payment lines of the deposit.
    struct TBillState
    {
        QHash<qint64, TMoney> Charge; // per charge item
        QHash<qint64, TMoney> Left;   // per charge item, the charge less what took from it
        TMoney Money;                 // the bill's non-charge lines, signed as they move it
        TMoney DepositLines;          // payment lines of the deposit on the bill
    };

private:
    TBillState ReadBill(qint64 deposit);
    TMoney Applied(qint64 deposit);
    QString CodeType(const QString &code);
    QString WrittenElsewhere(qint64 deposit);

    std::unique_ptr<TTable> m_lines;    // Tran, index ITEM
    std::unique_ptr<TTable> m_rows;     // Tran, record order
    std::unique_ptr<TTable> m_bills;    // Invoice, record order
    std::unique_ptr<TTable> m_deposits; // Deposit, record order
    QHash<QString, QString> m_codeTypes;
    qint64 m_bill = 0;
    qint64 m_deposit = 0;
    TBillState m_before;
    TMoney m_appliedBefore;
    std::optional<TWrittenRows> m_written;
};
