/*
 * Shows a patient's due reminders one at a time in a modal window and deletes those whose box was
 * ticked. CheckRecall asks DueAlerts for record numbers, moves the shared Recall table to each one
 * and hands its texts to ShowCurrent, which waits until the window is closed. EnsureAlertForm
 * creates the window on first need and PatientAlertForm keeps it for later runs, so its controls
 * must be refilled for each reminder. Recall is left where the run ended, not where it stood
 * before.
 */
#include "patients/alertform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "patients/reminderrules.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAlertForm *PatientAlertForm = nullptr;

TAlertForm::TAlertForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AlertForm"));
    setWindowTitle(QStringLiteral("Patient Alert"));
    LabelCode = new QLabel(this);
    LabelCode->setObjectName(QStringLiteral("LabelCode"));
    LabelName = new QLabel(this);
    LabelName->setObjectName(QStringLiteral("LabelName"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    CheckBoxRemove = new QCheckBox(QStringLiteral("Remove Alert"), this);
    CheckBoxRemove->setObjectName(QStringLiteral("CheckBoxRemove"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Patient Code:"), LabelCode);
    form->addRow(QStringLiteral("Patient Name:"), LabelName);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBoxRemove);
    bottom->addStretch();
    bottom->addWidget(BitBtnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Memo1, 1);
    layout->addLayout(bottom);
    resize(420, 300);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TAlertForm::~TAlertForm()
{
    // Without this the next EnsureAlertForm would hand out a deleted window. The test leaves the
    // pointer alone when some other TAlertForm is destroyed.
    if (PatientAlertForm == this)
        PatientAlertForm = nullptr;
}

TAlertForm *EnsureAlertForm()
{
    if (!PatientAlertForm)
        CreateLocalisedForm(PatientAlertForm);
    return PatientAlertForm;
}

void TAlertForm::ShowCurrent(const QString &patientCode, const QString &memo)
{
    Memo1->setPlainText(memo);
    LabelCode->setText(patientCode);
    LabelName->setText(PatientAlertName(patientCode));
    // The window is reused, so a tick left from the previous reminder would delete this one too.
    CheckBoxRemove->setChecked(false);
    QApplication::beep();
    ExecModalDialog(*this);
}

void TAlertForm::CheckRecall(const QString &patientCode, const QString &kinds)
{
    if (!FileForm)
        return;
    TTable &recall = *FileForm->Recall;
    try {
        // The record numbers are collected before the first window opens; with none due, no window
        // is created.
        const QList<qint64> due = DueAlerts(recall, patientCode, kinds, Today());
        if (due.isEmpty())
            return;
        TAlertForm *alert = EnsureAlertForm();
        for (const qint64 recno : due) {
            if (!recall.GotoRecord(recno))
                continue; // removed meanwhile at another workstation
            alert->ShowCurrent(recall.FieldByName(QStringLiteral("PATIENT")).AsString(),
                               AlertMemoText(recall.FieldByName(QStringLiteral("DESC")).AsString(),
                                             recall.FieldByName(QStringLiteral("NOTES")).AsString()));
            // Delete removes the row the table stands on. The table is shared and may have moved
            // while the window was open, so the record is sought again; if it is gone, nothing is
            // deleted.
            if (alert->CheckBoxRemove->isChecked() && recall.GotoRecord(recno))
                recall.Delete();
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}
