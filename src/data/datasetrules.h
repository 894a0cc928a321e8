#pragma once

#include "data/engine/decimal.h"
#include "data/engine/fielddef.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class TTable;

// Shared services of the data module's table rules, for windows that post through
// table clones of their own and so do not get the rules of the FileForm tables.

// Gives row (a new row of a clone, not yet posted) its laptop-synchronisation keys:
// SYNC_ID := the practice's DS_SYNC_ID, SYNC_REC := the next number of that identifier
// in table (a table of the same stored file), SYNC_STAT := 1. table keeps its index,
// range and position.
void AssignSyncKey(TTable &row, TTable &table);

// A US zip code as typed: five characters, or ten with "-" as the sixth, upper case,
// letter O read as the digit 0. zip receives it, or empty for any other text; the
// answer is whether it was accepted.
bool NormalizeZipCode(const QString &text, QString &zip);

// The same day and month a hundred years earlier, for a birth date whose two-digit
// year came out in the future. 29 February of a year whose predecessor a century
// earlier has no such day becomes 28 February.
QDate SubtractCentury(const QDate &date);

// The bill status rule (balance, pending flag, aging) belongs to billing, which the
// data layer cannot link; billing installs it at start-up and every bill posted
// through FileForm.Invoice runs it. With none installed such a post throws
// EDatabaseError rather than store a bill without its status.
using TInvoiceStatusRule = std::function<void(TTable &bill)>;
void SetInvoiceStatusRule(TInvoiceStatusRule rule);
bool InvoiceStatusRuleInstalled();
void RunInvoiceStatusRule(TTable &bill);

// The line rule of the ledger, shared by the data module's roll-up and the windows that
// post lines through clones of their own (which types count as payments: ledgerlinetypes.h).
// The signed line total of a code type, to whole cents (halves to even): DD nothing; PP, IP
// and WO minus AMOUNT x UNITS; every other type AMOUNT x UNITS. (Transaction entry posts
// under this; what the roll-up stores follows RolledUpExtended.)
TMoney LineExtended(const QString &type, TMoney amount, const TDecimal &units);
// EXTENDED as the data module's roll-up stores it, and as a line posted without transaction
// entry's rules (item pay's credit line) is stored: LineExtended, save that a charge whose
// code carries anaesthesia units (anesthesiaUnits over 0.001; zero for a code not on file)
// keeps AMOUNT to the cent.
TMoney RolledUpExtended(const QString &type, TMoney anesthesiaUnits, TMoney amount,
                        const TDecimal &units);
// Gives the code (a row in edit or insert) a fee row in every fee schedule: a missing row
// takes the code's CPT code, type of service and FEE, with DEDUCT for a procedure; in an
// existing row only a blank CPT code or type of service, an amount under a cent and a null
// DEDUCT are filled, so a schedule's own fee stands. Each row changed is posted at once.
// Shared by the data module's code rule and the billing code file's save rule.
void FillCodeFeeRows(TTable &code, TTable &schedules, TTable &fees);
// NAME of a line: the patient's "LASTNAME, FIRSTNAME MIDDLE" in upper case.
QString PatientLineName(TTable &patient);

// What the stored lines of the ledger add up to, held in memory for the balance rebuild:
// the same amounts, payment classes and dates a post of each line through FileForm.Tran
// would add (the stored EXTENDED to cents; the stored CODE_TYPE, else the class a post
// would give it), gathered for every bill, patient and family head a line touches.
struct TLedgerBillTotals
{
    TMoney Charges;
    TMoney Payments;
    TMoney Taxable;
    // The first line counted, whose identity a bill made for lines without one takes.
    QString Patient;
    QString Client;
    QString ClientType;
    QString Employee;
    QDate Date;
};

struct TLedgerAccountTotals
{
    TMoney Charges;
    TMoney Payments;
    TMoney FamilyFee;
    TMoney FamilyPay;
    QDate FirstDate;   // earliest charge
    QDate LastDate;    // latest charge
    QDate LastPhys;    // latest preventive visit
    QDate LastPayDate; // latest payment, whose amount LastPayment holds
    std::optional<TMoney> LastPayment;
};

// Whether a payment line dated lineDate is the patient's last payment over the one kept
// (dated keptDate; none kept when kept is false): a later day's, or the same day's, since of
// one day's payments the one posted last is the latest. A check posts its lines one after
// another on its date: the last payment is its last line, not its first.
bool IsLatestPayment(const QDate &lineDate, const QDate &keptDate, bool kept);

class TLedgerTotals
{
public:
    QMap<qint64, TLedgerBillTotals> Bills;
    QMap<QString, TLedgerAccountTotals> Patients;
    QMap<QString, TLedgerAccountTotals> Contacts;
    // The stored tax lines by bill number (record numbers), when they are left out.
    QMultiMap<qint64, qint64> TaxLines;

    // Counts one line given by its field values (a new line not yet stored, say), classed
    // by its CODE_TYPE when it has one, else by its billing code.
    void AddLine(const TFieldDefs &defs, const QVariantList &values);

    // The billing codes read once by ComputeLedgerTotals: code -> code type and CPT code.
    QHash<QString, QPair<QString, QString>> Codes;
};

// Reads every stored line of lines' table once, through a cursor of its own (lines keeps
// its order and position). Tax lines (TAXFLAG "Y") are left out when skipTaxLines is set.
// progress, when given, hears the lines read so far and their number.
TLedgerTotals ComputeLedgerTotals(TTable &lines, bool skipTaxLines,
                                  const std::function<void(int done, int total)> &progress = {});
