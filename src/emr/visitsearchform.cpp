/*
 * Asks for a patient name in a modal dialog and hands back what was typed. Each button stores its
 * outcome in ResultCode before it closes the dialog, and AskVisitSearch turns that code into an
 * optional string, so its caller deals with neither the dialog nor its codes.
 */
#include "emr/visitsearchform.h"

#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TVisitSearchForm::TVisitSearchForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VisitSearchForm"));
    setWindowTitle(TranslateText(QStringLiteral("Search Patient Visits")));
    auto *label = new QLabel(TranslateText(QStringLiteral("Enter Patient Name:")), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label->setBuddy(Edit1);
    BitBtnOK = new QPushButton(TranslateText(QStringLiteral("&OK")), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(TranslateText(QStringLiteral("&Cancel")), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        ResultCode = 13;
        accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] {
        ResultCode = 0;
        reject();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
}

TVisitSearchForm::~TVisitSearchForm() = default;

std::optional<QString> AskVisitSearch(QWidget *parent)
{
    TVisitSearchForm *created = nullptr;
    CreateLocalisedForm(created, parent);
    const std::unique_ptr<TVisitSearchForm> dialog(created);
    // Closing by Escape or the title bar runs neither button's handler, so the code stays 0 and
    // counts as a cancel.
    dialog->ResultCode = 0;
    ExecModalDialog(*dialog);
    if (dialog->ResultCode != 13)
        return std::nullopt;
    // The text is returned as typed, untrimmed; an empty string is an answer and differs from
    // nullopt. It is read before the unique_ptr destroys the dialog and Edit1 with it.
    return dialog->Edit1->text();
}
