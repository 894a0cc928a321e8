#include "shell/exitform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TExitForm *ExitForm = nullptr;

TExitForm::TExitForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExitForm"));
    setWindowTitle(QStringLiteral("Exit Quillomar"));

    LabelUnavailable = new QLabel(QStringLiteral("The backup reminder is not available yet."),
                                  this);
    LabelUnavailable->setObjectName(QStringLiteral("LabelUnavailable"));
    ButtonBackup = new QPushButton(QStringLiteral("&Backup Data Files..."), this);
    ButtonBackup->setObjectName(QStringLiteral("ButtonBackup"));
    ButtonExit = new QPushButton(QStringLiteral("E&xit Quillomar"), this);
    ButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    connect(ButtonBackup, &QPushButton::clicked, this, [this] { Finish(ResultBackup); });
    connect(ButtonExit, &QPushButton::clicked, this, [this] { Finish(ResultExit); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { Finish(ResultCancel); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonBackup);
    buttons->addStretch();
    buttons->addWidget(ButtonExit);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelUnavailable);
    layout->addLayout(buttons);
}

int TExitForm::ShowModal()
{
    ModalResult = ResultCancel;
    exec();
    return ModalResult;
}

void TExitForm::Finish(int result)
{
    ModalResult = result;
    done(result == ResultCancel ? QDialog::Rejected : QDialog::Accepted);
}
