#pragma once

#include "framework/mdichildform.h"

class QLabel;
class QPushButton;
class TLedgerView;
class TTable;

// "Patient Ledger": one patient's account in a window of its own, opened from the patient
// file's "&Zoom...". The caller creates it through CreateLocalisedForm, sets PatientCode
// and calls FormSetup; it is released when it closes.
class TLedgerZoomForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TLedgerZoomForm(QWidget *parent = nullptr);

    void FormSetup();
    // The balances panel, after every move of the patient table.
    void ShowBalances();

    QString PatientCode;

    TTable *TablePatient; // owned
    TLedgerView *LedgerView;
    QLabel *LabelLastPaymentDate;
    QLabel *LabelPaymentAmount;
    QLabel *LabelPatientBalance;
    QLabel *LabelFamilyBalance;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnOK;

protected:
    void closeEvent(QCloseEvent *event) override;
};
