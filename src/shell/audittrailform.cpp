/*
 * Shows a text in a read-only, modal window with one OK button. ShowAuditTrail builds the window,
 * loads the memo before the modal run starts and returns once the user closes it.
 */
#include "shell/audittrailform.h"

#include "framework/dialogseam.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAuditTrailForm::TAuditTrailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AuditForm"));
    setWindowTitle(QStringLiteral("Audit Trail"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, each line of the trail stays on one row, and long ones scroll sideways.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(520, 360);
}

void ShowAuditTrail(const QString &text, QWidget *parent)
{
    auto form = FreshLocalisedWindow<TAuditTrailForm>(parent);
    // The memo keeps CR LF line ends; the editor shows lines split at LF alone.
    QString lines = text;
    // Works on a copy, so the caller's text keeps its line ends; a lone LF passes unchanged.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    form->Memo1->setPlainText(lines);
    ExecModalDialog(*form);
}
