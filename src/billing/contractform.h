#pragma once

#include "billing/ledgerrunform.h"

// "Generate Contract Payments": the edits of a contract run; the run itself is
// TContractPayments.
class TContractForm : public TLedgerRunForm
{
    Q_OBJECT

public:
    explicit TContractForm(QWidget *parent = nullptr);

    void FormSetup();
    void BitBtnOKClick();

    TMaskEdit *MaskEditLastDate; // "Last Charge Before"
    TMaskEdit *MaskEditContract; // "Patient Contract Type"
};

// Opens a fresh window of its own, prepared, as the main menu does.
TContractForm *OpenContractPayments();
