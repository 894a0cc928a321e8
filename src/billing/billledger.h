#pragma once

#include "billing/billingrules.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

// What the totals panel of the transaction entry window shows.
struct TTotalsDisplay
{
    bool TaxShown = false;
    TMoney Tax;
    TMoney InsuranceResp;
    TMoney PatientResp;
    TMoney BillBalance;
    TMoney PatientBalance;
    TMoney FamilyBalance;
};

// The ledger side of an open bill: its totals and portions from the stored lines, the
// opening balances, and the rows written when the bill is finished. Works on the window's
// own tables; the window shows the results and every message.
class TBillLedger
{
public:
    TBillLedger(TBillState &state, const TBillTables &tables);
    ~TBillLedger();

    // The bill row exists and is held: reads the balances without this bill and, when asked
    // (the window offers the credit), looks for the responsible party's credit bill.
    void OpeningBalances(bool showItemBalances, bool lookForCredit = true);

    // Every total of the open bill from its stored lines (the tax line not counted);
    // repairs lines of another patient, numbers lines below item 1 after the highest
    // item, and writes item balances when they are shown. No posting rule runs.
    void CalcBillTotals(bool showItemBalances);
    // Adds the current line of the second view to the totals; code stands on its code.
    void AddLinePortion(TTable &line, TTable *code);
    // Adds the paid flags of the code to PaidCodeFlags.
    void NoteCodeFlags(TTable &code);
    // The paid-flag rule on the bill in edit (nothing is posted).
    void ApplyPaidFlags();
    TTotalsDisplay Display() const;

    // Writes, updates or removes the sales-tax line.
    void WriteTaxLine();
    // Charges a bill created in this opening to the patient's prior authorization; the
    // warnings to show once the finish is committed.
    QStringList UpdateAuthorizations();

    // The ledger steps 2 to 6 of finishing, for the caller's transaction: the bill (or its
    // removal when it has no line), its visit, the responsible party's and the patient's
    // balances, the tax line and the authorization. Answers the warnings to show after the
    // commit. storeChart writes the dental chart into the patient row in edit.
    // hasLines, when the caller knows that no line was written since the last totals walk,
    // is what that walk found (LinesCounted), and spares asking the bill again.
    QStringList Finish(const std::function<void(TTable &patient)> &storeChart,
                       std::optional<bool> hasLines = std::nullopt);
    // Step 7: the totals, opening balances and portions cleared.
    void ClearTotals();

    // Closes the cursors and views the ledger keeps; the next use opens them again.
    void CloseCursors();
    // While on, what the totals need of each billing code is read once and kept (see
    // TBillingRules::KeepLookups). Turning it off (or on again) forgets it.
    void KeepLookups(bool on);

    // Whether the bill has a stored line besides its tax line.
    bool BillHasLines() const;
    // Whether the last totals walk (CalcBillTotals) found such a line.
    bool LinesCounted() const { return m_linesCounted; }

private:
    // What the totals read of a billing code.
    struct TCodeFacts
    {
        bool Found = false;
        QString Type;
        TPaymentCodeFlags Flags;
    };
    void ShowTaxLinesOnly(bool taxLines);
    void AddPortion(TTable &line, const QString &codeType, bool codeFound);

    TBillState &m_state;
    TBillTables m_tables;
    // Cursors of the ledger's own, kept from their first use.
    std::unique_ptr<TTable> m_clientBills;
    std::unique_ptr<TTable> m_codes;
    std::unique_ptr<TTable> m_patients;
    mutable std::unique_ptr<TTable> m_billLines;
    std::unique_ptr<TTable> m_taxLines;
    bool m_keepLookups = false;
    bool m_linesCounted = false;
    QHash<QString, TCodeFacts> m_keptCodes;
};
