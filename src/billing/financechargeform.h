#pragma once

#include "billing/ledgerrunform.h"
#include "data/engine/decimal.h"

#include <functional>

class TFinanceCharges;

// "Generate Finance Charges": the edits of a finance-charge run; the run itself is
// TFinanceCharges.
class TFinanceChargeForm : public TLedgerRunForm
{
    Q_OBJECT

public:
    explicit TFinanceChargeForm(QWidget *parent = nullptr);

    void FormSetup();
    void BitBtnOKClick();

    TMaskEdit *MaskEditBalanceForwardDate; // "On Charges Through"
    TMaskEdit *MaskEditRate;               // "Periodic Interest Rate"
    TMaskEdit *MaskEditBalance;            // "Minimum Balance"
    TMaskEdit *MaskEditCharge;             // "Minimum Charge"

    // Called with each run before it starts (tests stop a run part-way through it).
    static std::function<void(TFinanceCharges &)> PrepareRun;

private:
    // The amount in a box of the window; false (the refusal naming the box shown, focus on
    // it) for text that is no amount.
    bool ReadAmount(TMaskEdit *edit, const QString &caption, TMoney &amount);
};

extern TFinanceChargeForm *FinanceChargeForm;

// Opens a fresh window of its own, prepared, as the main menu does.
TFinanceChargeForm *OpenFinanceCharges();
