/*
 * Shows a patient's ledger view with three balances under it and opens the zoom window for the
 * same patient. AttachPatient hands the patient table to the view, and LoadPage then fills the
 * view and the balances from the row that table stands on. The switches pass between the view and
 * the employee's options through LoadLedgerSwitches and SaveLedgerSwitches.
 */
#include "patients/patientledgerpage.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "patients/ledgerview.h"
#include "patients/ledgerzoomform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPatientLedgerPage::TPatientLedgerPage(QWidget *parent) : TPatientPage(parent)
{
    setObjectName(QStringLiteral("PatientLedgerPage"));
    LedgerView = new TLedgerView(TLedgerView::TMode::Tab, this);
    LabelPatientBalance = new QLabel(this);
    LabelPatientBalance->setObjectName(QStringLiteral("LabelPatientBalance"));
    LabelLastPayment = new QLabel(this);
    LabelLastPayment->setObjectName(QStringLiteral("LabelLastPayment"));
    LabelLedgerFamilyBalance = new QLabel(this);
    LabelLedgerFamilyBalance->setObjectName(QStringLiteral("LabelLedgerFamilyBalance"));
    BitBtnZoomBill = new QPushButton(QStringLiteral("&Zoom..."), this);
    BitBtnZoomBill->setObjectName(QStringLiteral("BitBtnZoomBill"));
    BitBtnZoomBill->setAutoDefault(false);

    auto *summary = new QFormLayout;
    summary->addRow(QStringLiteral("Patient Balance:"), LabelPatientBalance);
    summary->addRow(QStringLiteral("Last Payment:"), LabelLastPayment);
    summary->addRow(QStringLiteral("Family Balance:"), LabelLedgerFamilyBalance);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(summary);
    bottom->addStretch();
    bottom->addWidget(BitBtnZoomBill);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LedgerView, 1);
    layout->addLayout(bottom);

    // The page's own PostPatient is looked up at the time of the call, so it may be set after
    // construction. While it is unset, the answer is true and the view goes on.
    LedgerView->PostPatient = [this] { return !PostPatient || PostPatient(); };
    connect(BitBtnZoomBill, &QPushButton::clicked, this, &TPatientLedgerPage::BitBtnZoomBillClick);
}

void TPatientLedgerPage::AttachPatient(TTable *patient)
{
    m_patient = patient;
    LedgerView->SetPatient(patient);
}

void TPatientLedgerPage::LoadPage()
{
    // A page that already shows keeps its switches and dates and refreshes by them; one about to
    // be shown goes through the view's opening step.
    if (isVisible())
        LedgerView->MaskEditLedgerDate1Change();
    else
        LedgerView->OpenTab();
    ShowBalances();
}

void TPatientLedgerPage::LoadLedgerSwitches()
{
    try {
        // Options are replaced after a successful read; if reading throws, the view keeps those it
        // had.
        LedgerView->SetOptions(LoadLedgerOptions());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TPatientLedgerPage::SaveLedgerSwitches()
{
    SaveLedgerOptions(LedgerView->Options());
}

// Without a current patient the labels are emptied, so that no earlier patient's money stays on
// screen. Both table reads come before the first label is set, so an error leaves the three labels
// as they were, not a mixture of two patients.
void TPatientLedgerPage::ShowBalances()
{
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord()) {
        LabelPatientBalance->clear();
        LabelLastPayment->clear();
        LabelLedgerFamilyBalance->clear();
        return;
    }
    try {
        const TAccountCaptions captions = AccountCaptions(*m_patient);
        LabelPatientBalance->setText(
            MoneyText(m_patient->FieldByName(QStringLiteral("BALANCE")).AsMoney()));
        LabelLastPayment->setText(captions.LastPayment);
        LabelLedgerFamilyBalance->setText(captions.FamilyBalance);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TPatientLedgerPage::BitBtnZoomBillClick()
{
    if (!m_patient || !m_patient->HasRecord())
        return;
    // A pending edit is posted before the window opens, and a refusal stops the zoom.
    if (PostPatient && !PostPatient())
        return;
    TLedgerZoomForm *zoom = nullptr;
    CreateLocalisedForm(zoom);
    // The code must be set before FormSetup runs, since that call is given no patient of its own.
    zoom->PatientCode = m_patient->FieldByName(QStringLiteral("CODE")).AsString();
    zoom->FormSetup();
}
