#pragma once

#include "billing/billingrules.h"
#include "billing/billledger.h"
#include "billing/billnumbering.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QByteArray;
class TTable;

// Draws the chart picture of the patient row in edit from the chart state and stores it in
// CHART (the renderer belongs to the patient records). Unset, CHART stays as it was.
extern std::function<void(TTable &patient, const QByteArray &chart)> DrawChartHook;

// A refusal of a bill's opening: the message, and which header entry it is about.
class EBillRefused : public EAbort
{
public:
    enum TEntry { Patient, Bill, Date, Provider, NoEntry };
    EBillRefused(const QString &message, TEntry entry) : Message(message), Entry(entry) {}
    QString Message;
    TEntry Entry;
};

// Bill posting: opens a bill (a new one under a number of the station's own, taken under
// the billing lock), posts its lines through the posting rules, and finishes it with its
// totals, the bill row and the responsible party's and patient's balances. Transaction entry
// runs it over its own tables and state; a run without a window (remittance posting) gets
// tables of its own, opened once for the whole run, and every refusal as text in Refusal().
class TBillPosting
{
public:
    // A posting with tables and state of its own, over the practice's bills. Refusals are not
    // shown; they wait in Refusal(). Nothing shows the totals while lines are posted, so they
    // are counted at the opening and at the finish, and no credit of the party is looked for.
    TBillPosting();
    // A posting over a window's tables and state (not owned); tran2 is the line cursor
    // compound codes' components are posted through, locks a cursor of MultiUserLocks. The
    // window binds its tables' handlers to Rules() and ranges its own lines.
    TBillPosting(TBillState &state, const TBillTables &tables, TTable &tran2, TTable &locks);
    ~TBillPosting();
    TBillPosting(const TBillPosting &) = delete;
    TBillPosting &operator=(const TBillPosting &) = delete;

    TBillState &State() const { return *m_state; }
    TBillingRules &Rules() const { return *m_rules; }
    TBillLedger &Ledger() const { return *m_ledger; }
    const TBillTables &Tables() const { return m_tables; }
    TBillNumberLock &NumberLock() const { return *m_numberLock; }

    // Whether item balances are written as totals are counted (the practice's "Show Item
    // Balances"); a window sets it from its check box.
    bool ShowItemBalances = false;
    // For how many bills a posting without a window keeps the providers, fee schedules,
    // billing codes and fee rows its bills looked up (1: each bill reads them again). A change
    // another workstation makes to them meanwhile reaches the run within that many bills
    // (about a second of a remittance run), as it reaches a window that reads again; until
    // then a bill posts as it would have a moment earlier, and a bill's totals count its lines
    // by the same rows its lines were posted with. A refused or failed bill forgets them.
    int LookupsKeptBills = 100;

    // Opens the bill of that number on file with its own patient, date and provider (a date
    // or provider missing taken as transaction entry proposes them). False (nothing held)
    // when a rule refuses, the text in Refusal().
    bool OpenBillOnFile(qint64 number);
    // Opens bill number (0: a new number of the station) of the patient for lines dated
    // date by provider: holds the responsible party's row and the bill row until the finish.
    // Throws EBillRefused (the number lock let go, nothing held) when a rule refuses; an
    // engine error passes with nothing held.
    void OpenBill(const QString &patientCode, qint64 number, const QDate &date,
                  const QString &provider);
    bool BillOpen() const { return m_billOpen; }
    // A new line of the open bill, in insert, for the caller to fill and post.
    TTable &NewLine();
    // Posts the line in edit or insert; false when a rule refused it (text in Refusal()). A
    // compound code's line is replaced by its components.
    bool PostLine();
    // The ledger steps of finishing, in one transaction; false (text in Refusal(), the bill
    // still open and held, the state as before) when a row could not be written.
    bool FinishLedger(const std::function<void(TTable &patient)> &storeChart);
    // Finishes the open bill: a new line nobody typed into is dropped, a line in edit posted,
    // then the ledger steps. False (text in Refusal()) with the bill still open.
    bool FinishBill();
    // Lets the open bill go without finishing it: the line in edit is cancelled and the rows
    // held for the bill are released.
    void AbandonBill();
    void ReleaseHeldRows();
    // The bill's lines, ranged on the open bill in the order of the item balances' setting.
    void RangeLines();
    // Closes the cursors the posting, its rules and its ledger keep for their lookups (a
    // window closing its tables closes them too).
    void CloseCursors();
    // Other windows showing the practice's bills, lines, parties and patients read again.
    static void RefreshShared();

    // Posts a compound code's components through lines; false when it expands to more than
    // 100 codes (nothing posted). Stops quietly at a component a rule refused.
    static bool PostCompoundLines(TTable &lines, TBillingRules &rules, const QDate &date,
                                  const QString &provider, const QString &patient,
                                  const QString &code, qint64 &lastLine);
    // Writes the chart into the patient row in edit (dental mode only).
    static void StoreChart(const TDentalChart &chart, TTable &patient);

    // Takes a number of the station for a new bill under the billing lock, which stays held
    // until the bill row is written; none (the lock let go, refusal saying why) when it
    // cannot.
    std::optional<qint64> TakeBillNumber(QString &refusal);

    const QString &Refusal() const { return m_refusal; }
    // Warnings to show once the opening or the finish is done (an authorization that ran
    // out; in a posting with tables of its own also a line's, a stock item run out); taking
    // them clears them.
    QStringList TakeWarnings() { return std::exchange(m_warnings, {}); }

private:
    struct TOwnTables;
    void Bind(TTable &locks);
    [[noreturn]] void Refuse(const QString &message, EBillRefused::TEntry entry);
    // At a bill's opening: a window's posting reads every lookup again; one without a window
    // keeps them from the last bills for LookupsKeptBills bills.
    void KeepBillLookups();
    void ForgetLookups();

    std::unique_ptr<TOwnTables> m_own; // set when the posting has tables of its own
    TBillState *m_state = nullptr;     // not owned unless m_own
    TBillTables m_tables;
    TTable *m_tran2 = nullptr;
    std::unique_ptr<TBillingRules> m_rules;
    std::unique_ptr<TBillLedger> m_ledger;
    std::unique_ptr<TBillNumberLock> m_numberLock;
    std::unique_ptr<TTable> m_employees;
    std::unique_ptr<TTable> m_schedules;
    bool m_billOpen = false;
    bool m_totalsStale = false;
    // Whether the bill has lines, as the walk just before the finish found them; set by
    // FinishBill for the FinishLedger it calls.
    std::optional<bool> m_linesCounted;
    bool m_billRead = false; // the bill cursor stands on the bill being opened, just read
    // The bills opened since the lookups were first kept; 0 while nothing is kept.
    int m_lookupsKept = 0;
    // The provider and fee schedule the last opening found, while lookups are kept.
    QString m_keptProvider;
    QString m_keptSchedule;
    QString m_refusal;
    QStringList m_warnings;
};
