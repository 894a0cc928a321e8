#pragma once

#include "patients/patientpage.h"

#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class TLedgerView;
class TTable;

// The "&Ledger" tab of the patient file: the patient's account (lines or bills, the
// family's with "All Famil&y Members"), its balances, and the way into transaction entry,
// the "Patient Ledger" window and the ledger print.
class TPatientLedgerPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientLedgerPage(QWidget *parent = nullptr);

    void AttachPatient(TTable *patient) override;
    // The tab's opening step when it is about to be shown; the ledger refresh when the
    // patient changes while it shows.
    void LoadPage() override;

    // The switches from and to the signed-on employee's option string; the patient file
    // calls them when it is set up and when it closes.
    void LoadLedgerSwitches();
    void SaveLedgerSwitches();
    // The balances shown under the ledger.
    void ShowBalances();
    void BitBtnZoomBillClick();

    // Posts the patient file's pending edit of the patient; false when it was refused.
    std::function<bool()> PostPatient;

    TLedgerView *LedgerView;
    QLabel *LabelPatientBalance;
    QLabel *LabelLastPayment;
    QLabel *LabelLedgerFamilyBalance;
    QPushButton *BitBtnZoomBill;

private:
    QPointer<TTable> m_patient; // not owned
};
