#include "billing/ledgerrunform.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TLedgerRunForm::TLedgerRunForm(QWidget *parent) : TMdiChildForm(parent)
{
    Fields = new QFormLayout;
    MaskEditCode = AddEdit("MaskEditCode", QStringLiteral("Billing Code"),
                           QStringLiteral(">aaaaaaaaaa;0; "));
    MaskEditEffectiveDate = AddDateEdit("MaskEditEffectiveDate", QStringLiteral("Effective Date"));
    MaskEditType1 = AddEdit("MaskEditType1", QStringLiteral("Patient Type 1"));
    MaskEditType2 = AddEdit("MaskEditType2", QStringLiteral("Patient Type 2"));
    MaskEditPatient1 = AddEdit("MaskEditPatient1", QStringLiteral("Range of Patients From"));
    MaskEditPatient2 = AddEdit("MaskEditPatient2", QStringLiteral("To"));
    MaskEditEmployee1 = AddEdit("MaskEditEmployee1", QStringLiteral("Range of Providers From"));
    MaskEditEmployee2 = AddEdit("MaskEditEmployee2", QStringLiteral("To"));
    for (TMaskEdit *edit : {MaskEditType1, MaskEditType2, MaskEditPatient1, MaskEditPatient2,
                            MaskEditEmployee1, MaskEditEmployee2})
        KeepUpperCase(edit);
    LabelProgress = new QLabel(this);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelProgress);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(Fields);
    layout->addLayout(buttons);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TLedgerRunForm::Release);
}

TMaskEdit *TLedgerRunForm::AddEdit(const char *name, const QString &caption, const QString &mask)
{
    auto *edit = new TMaskEdit(this);
    edit->setObjectName(QLatin1String(name));
    if (!mask.isEmpty())
        edit->SetEditMask(mask);
    Fields->addRow(TranslateText(caption), edit);
    return edit;
}

TMaskEdit *TLedgerRunForm::AddDateEdit(const char *name, const QString &caption)
{
    TMaskEdit *edit = AddEdit(name, caption, DateEditMask);
    AttachDateEditKeys(edit);
    return edit;
}

void TLedgerRunForm::SetupCommon()
{
    for (TMaskEdit *edit : findChildren<TMaskEdit *>())
        edit->clear();
    MaskEditEffectiveDate->setText(DateToShortText(SystemDate.date()));
    LabelProgress->clear();
}

TPatientSelection TLedgerRunForm::Selection() const
{
    TPatientSelection selection;
    selection.PatientFrom = MaskEditPatient1->text().trimmed();
    selection.PatientTo = MaskEditPatient2->text().trimmed();
    selection.Type1 = MaskEditType1->text().trimmed();
    selection.Type2 = MaskEditType2->text().trimmed();
    selection.ProviderFrom = MaskEditEmployee1->text().trimmed();
    selection.ProviderTo = MaskEditEmployee2->text().trimmed();
    return selection;
}

bool TLedgerRunForm::ReadDate(TMaskEdit *edit, QDate &date)
{
    try {
        date = EditTextToDate(DateEditText(edit));
        return true;
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(QString::fromUtf8(error.what()), mtError, mbOK);
        edit->setFocus();
        return false;
    }
}

void TLedgerRunForm::RunGuarded(const std::function<void()> &work)
{
    BitBtnOK->setEnabled(false);
    BitBtnCancel->setEnabled(false);
    try {
        work();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    BitBtnOK->setEnabled(true);
    BitBtnCancel->setEnabled(true);
}

void TLedgerRunForm::Release()
{
    HideMDIChild(this);
    hide();
    if (!ReleaseOnClose)
        return;
    QPointer<QWidget> window(this);
    QTimer::singleShot(0, [window] {
        if (window)
            DiscardWindow(window);
    });
}
