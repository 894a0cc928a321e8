#include "claims/logform.h"

#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/systemroutines.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLogForm::TLogForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LogForm"));
    setWindowTitle(TranslateText(QStringLiteral("Remittance Log")));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    ButtonOK = new QPushButton(TranslateText(QStringLiteral("&OK")), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonPrint = new QPushButton(TranslateText(QStringLiteral("&Print")), this);
    ButtonPrint->setObjectName(QStringLiteral("ButtonPrint"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonPrint);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonPrint, &QPushButton::clicked, this, &TLogForm::ButtonPrintClick);
    resize(600, 400);
}

void TLogForm::ButtonPrintClick()
{
    PrintStrings(Memo1->toPlainText().split(u'\n'));
}

void ShowLogText(TLogForm *form, const QString &text, bool modal)
{
    form->LogText = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    form->Memo1->setPlainText(shown);
    if (modal)
        ExecModalDialog(*form);
    else
        form->show();
}
