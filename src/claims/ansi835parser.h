#pragma once

#include "claims/claimnumbering.h"
#include "data/engine/decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Reads one ANSI X12 835 remittance interchange held whole in memory: finds the paying
// insurance company and reads each claim of a check as the payer sent it, its service lines
// and adjustments. It places nothing on a bill: a claim is reconciled against its own bill by
// TRemitReconciliation. It writes nothing itself until its caller asks for the run's deposit
// row, inside the caller's transaction.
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
        bool Denied = false;    // an adjustment of a denied claim
    };

    // One amount of a CAS segment.
    struct TAdjustment
    {
        QString Group;
        QString Reason;
        TMoney Amount;
    };

    // A service line (SVC) as sent.
    struct TServiceLine
    {
        QString Code;         // SVC01-2, the code paid
        QString Submitted;    // SVC06-2: the code billed, when the payer paid another
        TMoney Charge;        // SVC02
        TMoney Paid;          // SVC03
        QDate Date;           // DTM 472 or 150; invalid when none
        std::optional<TLineControlNumber> Control; // REF*6R; empty when none or unreadable
        QString UnreadableControl; // a REF*6R value that names no bill line, as sent
        QList<TAdjustment> Adjustments;
        // The code the bill's line carries: the one billed when the payer names it.
        const QString &BilledCode() const { return Submitted.isEmpty() ? Code : Submitted; }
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
    // Walks the segments of transaction set number set (from 0), one check, into Claims();
    // an unknown payer adds its line to errors. Throws EConvertError for an amount or number
    // that cannot be read, the check's total (BPR02) included.
    void Parse(QString &errors, int set = 0);
    // How many transaction sets (checks) the interchange holds.
    int SetCount() const;
    // Appends the run's deposit row (through the data module's Deposit table): the whole
    // check unapplied until its claims are posted.
    void AddDeposit();

    // A claim of the check (CLP and what follows it), in file order.
    struct TClaimPostings
    {
        QString ControlNumber; // CLP07, the payer's claim control number
        QString Claim;         // CLP01
        qint64 Bill = 0;       // the number after CLP01's last "B" (or CLP01 whole); 0 none
        QString Status;        // CLP02; 22 is a reversal of an earlier payment
        TMoney Charge;         // CLP03
        TMoney Paid;           // CLP04
        QString Patient;       // before the "B" of CLP01; empty when CLP01 names none
        QString PatientName;   // NM1*QC's last name, as sent
        QDate From;            // DTM*232, the claim's first date of service; else invalid
        QDate To;              // DTM*233, its last
        QList<TAdjustment> Adjustments; // the claim's own, before its first line
        QList<TServiceLine> Lines;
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

    const QList<TProviderAdjustment> &ProviderAdjustments() const { return m_providerAdjustments; }
    const QList<TClaimPostings> &Claims() const { return m_claims; }
    const QStringList &Segments() const { return m_segments; }

    QChar ElementSeparator;
    QChar ComponentSeparator;
    QChar SegmentTerminator;

    QString PayerId;   // the identifier the payer was found by; else TRN03's
    QString PayerCode;
    QString Handling;    // BPR01: "H" is a notice that carries no money
    TMoney TotalPayment; // BPR02
    QString TraceNumber; // TRN02
    QDate EffectiveDate; // the deposit's date; set by the caller

private:
    QStringList Elements(const QString &segment) const;
    // The segment of the set's ST; -1 when the file has no such set.
    qsizetype SetStart(int set) const;
    static bool Begins(const QString &segment, const char *id);
    // Looks the payer up by an identifier of the file; false when no contact has it.
    bool FindPayer(const QString &identifier);
    void ReadClaim(const QStringList &elements);
    QList<TAdjustment> ReadAdjustments(const QStringList &elements) const;
    void ReadProviderAdjustments(const QStringList &elements, QString &errors);

    QStringList m_segments;
    QList<TClaimPostings> m_claims;
    QList<TProviderAdjustment> m_providerAdjustments;
};

// An amount of a remittance file: digits with an optional sign and "." as the decimal
// point, whatever the locale. Throws EConvertError for anything else.
TMoney RemitAmount(const QString &text);
// The same reading, empty for anything that is not such an amount.
std::optional<TMoney> ReadRemitAmount(const QString &text);
