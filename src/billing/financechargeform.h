#pragma once

#include "billing/ledgerrunform.h"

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
};

extern TFinanceChargeForm *FinanceChargeForm;

// Opens a fresh window of its own, prepared, as the main menu does.
TFinanceChargeForm *OpenFinanceCharges();
