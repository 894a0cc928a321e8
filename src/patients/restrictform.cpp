/*
 * Takes a patient code and a text and stores them as a restriction or as an amendment request, one
 * dialog serving both. OpenRestrictForm creates the dialog, sets AmendmentMode and calls FormShow
 * itself before the modal run, because the mode decides the title and the proposed text. OK checks
 * the patient, writes through THipaaRequests and closes; when the patient is unknown or the
 * database reports an error, the dialog stays open with its text.
 */
#include "patients/restrictform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/hipaapatientedit.h"
#include "patients/hipaarequests.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TRestrictForm::TRestrictForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RestrictForm"));
    setWindowTitle(QStringLiteral("Restrict Patient Record Request"));
    AutoFill = CreateAutoFillPanel(this);
    // The helper is handed the AutoFill panel, so the panel has to be created first.
    const THipaaPatientEdit patient = THipaaPatientEdit::Create(this, AutoFill);
    MaskEditPatient = patient.Edit;
    SpeedButtonPatient = patient.Button;
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    connect(BitBtnOK, &QPushButton::clicked, this, &TRestrictForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(BitBtnHelp);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Patient Code:"), this));
    top->addWidget(MaskEditPatient);
    top->addWidget(SpeedButtonPatient);
    top->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnHelp);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(420, 260);
}

void TRestrictForm::FormShow()
{
    // Only amendment mode changes the title; a restriction keeps the one from the constructor. The
    // text is a proposal the user can edit before OK.
    if (AmendmentMode) {
        setWindowTitle(TranslateText(QStringLiteral("Amendment to Patient Record")));
        Memo1->setPlainText(
            TranslateText(QStringLiteral("Patient requests amendment to patient record.")));
    } else {
        Memo1->setPlainText(TranslateText(
            QStringLiteral("This patient has requested restricted access to patient records.")));
    }
}

void TRestrictForm::BitBtnOKClick()
{
    if (!FileForm)
        return;
    try {
        THipaaRequests requests(*FileForm);
        // Tested before either write, so no request is stored under a code without a patient.
        if (!requests.PatientExists(MaskEditPatient->text())) {
            TranslatedMessageDlg(QStringLiteral("Invalid patient entered."), mtError, mbOK);
            MaskEditPatient->setFocus();
            return;
        }
        // The date comes from Today() and the time of day from the system clock.
        const QDateTime now = QDateTime(Today(), QTime::currentTime());
        // Only an amendment records the current employee; a restriction takes just patient, text
        // and time.
        if (AmendmentMode)
            requests.WriteAmendment(MaskEditPatient->text(), Memo1->toPlainText(),
                                    CurrentEmployee, now);
        else
            requests.WriteRestriction(MaskEditPatient->text(), Memo1->toPlainText(), now);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    accept();
}

void OpenRestrictForm(bool amendment)
{
    TRestrictForm *form = nullptr;
    CreateLocalisedForm(form);
    // Owns the dialog from here on and deletes it when the function returns, which is after the
    // modal run has ended.
    std::unique_ptr<TRestrictForm> owner(form);
    form->AmendmentMode = amendment;
    form->FormShow();
    ExecModalDialog(*form);
}
