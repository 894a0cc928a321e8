/*
 * Takes a key typed twice and stores it once both copies pass the check. ShowModal empties the
 * fields and runs the dialog; the OK handler checks, stores, and only then marks the result and
 * closes. A refused key or a failed store leaves the window open for another try.
 */
#include "shell/datakeyform.h"

#include "data/datakey.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDataKeyForm::TDataKeyForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DataKeyForm"));
    setWindowTitle(QStringLiteral("Data File Key"));
    Label1 = Named<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral(
        "Enter a key for the data files of this practice.  Every workstation of the practice "
        "needs the same key; a lost key cannot be recovered."));
    Label1->setWordWrap(true);
    EditKey = Named<QLineEdit>(this, "EditKey");
    EditConfirm = Named<QLineEdit>(this, "EditConfirm");
    for (QLineEdit *edit : {EditKey, EditConfirm})
        edit->setEchoMode(QLineEdit::Password);
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Key"), EditKey);
    form->addRow(QStringLiteral("Confirm Key"), EditConfirm);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(BitBtnOK, &QPushButton::clicked, this, &TDataKeyForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Answers ResultOk only after the key has been stored; cancelling leaves the 0 set here. Resetting
// it first keeps an earlier success from being returned again.
int TDataKeyForm::ShowModal()
{
    m_result = 0;
    EditKey->clear();
    EditConfirm->clear();
    ExecModalDialog(*this);
    return m_result;
}

void TDataKeyForm::BitBtnOKClick()
{
    const QString refusal = DataKeyRefusal(EditKey->text(), EditConfirm->text());
    if (!refusal.isEmpty()) {
        TranslatedMessageDlg(refusal, mtError, mbOK);
        EditKey->setFocus();
        return;
    }
    // The key is passed on as the UTF-8 bytes of the typed text, not trimmed here; an empty answer
    // means it was stored.
    const QString failure = StoreDataKey(EditKey->text().toUtf8());
    if (!failure.isEmpty()) {
        TranslatedMessageDlg(failure, mtError, mbOK);
        return;
    }
    // Set before accept(), because ShowModal returns this value once the dialog ends.
    m_result = ResultOk;
    accept();
}
