#pragma once

#include "data/engine/decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TTable;

// Reads one ANSI X12 835 remittance interchange held whole in memory: finds the paying
// insurance company, places every paid claim on its bill and every paid service on its
// bill line, and hands back the postings for transaction entry to write. It writes nothing
// itself until its caller asks for the run's deposit row, inside the caller's transaction.
// What it cannot place is described in the error text, one line each.
class TANSI835Parser
{
public:
    // One posting to a bill.
    struct TTransaction
    {
        int Kind = 0;           // 0 adjustment (CAS), 1 payment
        qint64 BillNumber = 0;
        QString BillingCode;
        qint64 ItemNumber = 0;  // 0 for the bill as a whole
        QString Provider;
        TMoney Amount;          // as sent, sign kept
        QString AdjGroup;
        QString AdjReason;
    };

    TANSI835Parser();
    ~TANSI835Parser();
    TANSI835Parser(const TANSI835Parser &) = delete;
    TANSI835Parser &operator=(const TANSI835Parser &) = delete;

    // Takes the separators from their places in the ISA segment. False when the text does
    // not begin with an ISA segment of its fixed 106 characters.
    bool ReadDelimiters(const QString &text);
    // How long the ISA segment at the start of text is, its terminator included, as its
    // sixteen elements make it: 106 for a whole one.
    static qsizetype HeaderLength(const QString &text);
    // Cuts the text into segments at the segment terminator; line breaks around a segment
    // are dropped, blanks and quotes inside it are data.
    void SplitSegments(const QString &text);
    // Walks the segments of transaction set number set (from 0), one check; every failure
    // adds its line to errors. Throws EConvertError for an amount or number that cannot be
    // read, the check's total (BPR02) included.
    const QList<TTransaction> &Parse(const QString &paymentCode, const QString &adjustmentCode,
                                     const QString &deductibleCode, QString &errors,
                                     int set = 0);
    // How many transaction sets (checks) the interchange holds.
    int SetCount() const;
    // The bill with that number, for the claim's lookups; false with its line in errors.
    bool FindInvoice(const QString &bill, QString &errors);
    // The bill line of the service line being read; false with its line in errors.
    bool FindCharge(QString &errors);
    // Appends the run's deposit row (through the data module's Deposit table): the whole
    // check unapplied until its claims are posted.
    void AddDeposit();

    void AddPayment(qint64 bill, qint64 item, const QString &provider, TMoney amount);
    void AddAdjustment(qint64 bill, qint64 item, const QString &provider,
                       const QString &group, const QString &reason, TMoney amount);

    // Which postings came from which claim of the file, in file order.
    struct TClaimPostings
    {
        QString ControlNumber; // CLP07, the payer's claim control number
        QString Claim;         // CLP01
        qint64 Bill = 0;
        int First = 0;         // index of its first posting
        int Count = 0;
        QString Status;        // CLP02; 22 is a reversal of an earlier payment
        TMoney Charge;         // CLP03
        TMoney Paid;           // CLP04
        QString Patient;       // before the "B" of CLP01, else the bill's
    };

    // A provider-level adjustment (PLB): it names no bill, so it is listed, not posted.
    struct TProviderAdjustment
    {
        QString Reason;    // the adjustment reason code, PLB03-1 and on
        QString Reference; // its reference identifier, PLB03-2 and on
        TMoney Amount;     // as sent: a positive amount was kept back from the check
        QString Text() const;
    };

    // The transaction set code (ST01) of the first transaction set that is not an 835, else
    // "835"; empty without a transaction set.
    QString TransactionSetCode() const;

    const QList<TTransaction> &Postings() const { return m_postings; }
    const QList<TProviderAdjustment> &ProviderAdjustments() const { return m_providerAdjustments; }
    const QList<TClaimPostings> &Claims() const { return m_claims; }
    const QStringList &Segments() const { return m_segments; }

    QChar ElementSeparator;
    QChar ComponentSeparator;
    QChar SegmentTerminator;

    QString PayerId;
    QString PayerCode;
    TMoney TotalPayment; // BPR02
    QString TraceNumber; // TRN02
    QDate EffectiveDate; // the deposit's date; set by the caller

    QString ClaimBill;
    QString ClaimPatient;
    TMoney ClaimPaid;
    bool ClaimSeen = false;
    TMoney LinePaidTotal;

    QString ProcCode;
    TMoney LinePaid;
    QDate ServiceDate;
    qint64 LineControl = -1;

private:
    struct TAdjustment
    {
        QString Group;
        QString Reason;
        TMoney Amount;
    };

    QStringList Elements(const QString &segment) const;
    // The segment of the set's ST; -1 when the file has no such set.
    qsizetype SetStart(int set) const;
    static bool Begins(const QString &segment, const char *id);
    bool FindPayer();
    void ReadClaim(const QStringList &elements, QString &errors);
    QList<TAdjustment> ReadAdjustments(const QStringList &elements) const;
    void PostClaimAdjustments(const QList<TAdjustment> &adjustments, QString &errors);
    void FinishLine(QString &errors);
    void FinishClaim(QString &errors);
    void ReadProviderAdjustments(const QStringList &elements, QString &errors);
    QString CodeOf(const QString &group) const;
    // The line of that bill and item on m_billLines.
    bool FindBillLine(qint64 bill, qint64 item);

    std::unique_ptr<TTable> m_invoices; // Invoice, index INVOICE
    std::unique_ptr<TTable> m_lines;    // Tran
    std::unique_ptr<TTable> m_billLines; // Tran, index ITEM, ranged from a line of m_billLinesBill
    qint64 m_billLinesBill = 0;
    QStringList m_segments;
    QList<TTransaction> m_postings;
    QList<TClaimPostings> m_claims;
    QList<TProviderAdjustment> m_providerAdjustments;
    QString m_paymentCode, m_adjustmentCode, m_deductibleCode;
    // The bill and line the last lookups found.
    QString m_billEmployee;
    qint64 m_lineBill = 0;
    qint64 m_lineItem = 0;
    QString m_lineEmployee;
    // The service line being read.
    bool m_inLine = false;
    QList<TAdjustment> m_lineAdjustments;
};

// An amount of a remittance file: digits with an optional sign and "." as the decimal
// point, whatever the locale. Throws EConvertError for anything else.
TMoney RemitAmount(const QString &text);
// The same reading, empty for anything that is not such an amount.
std::optional<TMoney> ReadRemitAmount(const QString &text);
