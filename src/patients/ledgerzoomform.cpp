/*
 * Shows one patient's account in an MDI child window, with the ledger view above a panel of
 * balances. The constructor only builds the controls; FormSetup, called once PatientCode is set,
 * opens the window's own patient table, finds the patient and hands that table to the view. The
 * view and the balances therefore follow the same record, and a change of record refreshes the
 * balances. Closing the window queues its disposal, so a form is set up, shown and thrown away.
 */
#include "patients/ledgerzoomform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/windowplacement.h"
#include "patients/ledgerview.h"
#include "patients/patientledger.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TLedgerZoomForm::TLedgerZoomForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("LedgerZoomForm"));
    setWindowTitle(QStringLiteral("Patient Ledger"));
    // A table separate from the file form's, so finding a patient here does not move the record
    // shown there. As a child of the form it is released with it.
    TablePatient = new TTable(nullptr, this);
    TablePatient->setObjectName(QStringLiteral("TablePatient"));
    LedgerView = new TLedgerView(TLedgerView::TMode::Window, this);
    const auto label = [this](const char *name) {
        auto *widget = new QLabel(this);
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    LabelLastPaymentDate = label("LabelLastPaymentDate");
    LabelPaymentAmount = label("LabelPaymentAmount");
    LabelPatientBalance = label("LabelPatientBalance");
    LabelFamilyBalance = label("LabelFamilyBalance");
    BitBtnHelp = new QPushButton(QStringLiteral("&Help"), this);
    ConnectHelpButton(BitBtnHelp);
    BitBtnHelp->setObjectName(QStringLiteral("BitBtnHelp"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));

    auto *balances = new QFormLayout;
    balances->addRow(QStringLiteral("Last Payment Date:"), LabelLastPaymentDate);
    balances->addRow(QStringLiteral("Payment Amount:"), LabelPaymentAmount);
    balances->addRow(QStringLiteral("Patient Balance:"), LabelPatientBalance);
    balances->addRow(QStringLiteral("Family Balance:"), LabelFamilyBalance);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(balances);
    bottom->addStretch();
    bottom->addWidget(BitBtnHelp);
    bottom->addWidget(BitBtnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LedgerView, 1);
    layout->addLayout(bottom);
    resize(900, 560);

    connect(BitBtnOK, &QPushButton::clicked, this, &QWidget::close);
    // The signal may come while the table has no current record, which is why ShowBalances tests
    // for one first.
    connect(TablePatient, &TTable::RecordChanged, this, &TLedgerZoomForm::ShowBalances);
}

void TLedgerZoomForm::FormSetup()
{
    if (!FileForm)
        return;
    FitFormToScreen(this);
    try {
        // Settings and index are given only to a closed table, before it opens. A later call finds
        // it open and goes straight to the search for the current PatientCode.
        if (!TablePatient->Active()) {
            CloneTableSettings(*TablePatient, *FileForm->Patient);
            TablePatient->SetIndexName(QStringLiteral("CODE"));
            TablePatient->Open();
        }
        TablePatient->FindKey({PatientCode.trimmed()});
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // The view gets its patient before the switches and the opening step run, since what they show
    // is read for that patient.
    LedgerView->SetPatient(TablePatient);
    LedgerView->CheckBoxEstimatesClick();
    LedgerView->OpenTab();
    setWindowTitle(TranslateText(QStringLiteral("Patient Ledger")) + QStringLiteral(" - ")
                   + TablePatient->FieldByName(QStringLiteral("FULLNAME")).AsString());
    // Called directly, so the panel is filled even if the search above raised no change of record.
    ShowBalances();
    ShowMDIChild(this);
}

// Fills the panel from the current patient row. With the table closed or no row to read, the
// labels keep their last text.
void TLedgerZoomForm::ShowBalances()
{
    if (!TablePatient->Active() || !TablePatient->HasRecord())
        return;
    const TField lastDate = TablePatient->FieldByName(QStringLiteral("LAST_PDATE"));
    // A patient with no payment date gets an empty label instead of a formatted null date.
    LabelLastPaymentDate->setText(lastDate.IsNull() ? QString()
                                                    : DateToShortText(lastDate.AsDate()));
    LabelPaymentAmount->setText(
        MoneyText(TablePatient->FieldByName(QStringLiteral("LAST_PMT")).AsMoney()));
    LabelPatientBalance->setText(
        MoneyText(TablePatient->FieldByName(QStringLiteral("BALANCE")).AsMoney()));
    // A guarantor keeps the family's balance; any other patient shows its own.
    try {
        QString family;
        // For type "G" the balance comes from the contact whose CODE equals the patient's CLIENT;
        // for another type it is the FAMILY_BAL of the patient's own row. Both values are trimmed,
        // so "G " still counts as "G". If no contact matches, family stays empty and the label is
        // blanked.
        if (TablePatient->FieldByName(QStringLiteral("CLIENTTYPE")).AsString().trimmed() == u"G") {
            // A local table, so the search leaves the file form's contact record alone; it goes
            // out of scope with this block.
            TTable contacts;
            CloneTableSettings(contacts, *FileForm->Contact);
            contacts.SetIndexName(QStringLiteral("CODE"));
            contacts.Open();
            if (contacts.FindKey(
                    {TablePatient->FieldByName(QStringLiteral("CLIENT")).AsString().trimmed()}))
                family = MoneyText(contacts.FieldByName(QStringLiteral("FAMILY_BAL")).AsMoney());
        } else {
            family = MoneyText(TablePatient->FieldByName(QStringLiteral("FAMILY_BAL")).AsMoney());
        }
        // Reached only when the reads succeeded: a database error skips it and leaves the previous
        // text under the message.
        LabelFamilyBalance->setText(family);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TLedgerZoomForm::closeEvent(QCloseEvent *event)
{
    // An MDI child is left to this call; the base class handles the event only for a window that
    // is not one. The disposal below is queued because this handler is still running on the form,
    // and deleting it here would return into a destroyed object.
    HideMDIChild(this, event);
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
    // Each zoom is a window of its own: it goes once it is closed.
    QMetaObject::invokeMethod(
        this, [this] { DiscardWindow(this); }, Qt::QueuedConnection);
}
