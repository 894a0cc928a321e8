#include "reports/eclaimmessageform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TEClaimMessageForm::TEClaimMessageForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EClaimMessageForm"));
    setWindowTitle(QStringLiteral("Electronic File"));
    auto *label = new QLabel(QStringLiteral("Unprocessed electronic file found."), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_addTo = new QPushButton(QStringLiteral("&Add to"), this);
    m_addTo->setObjectName(QStringLiteral("BitBtnAddTo"));
    m_replace = new QPushButton(QStringLiteral("&Replace"), this);
    m_replace->setObjectName(QStringLiteral("BitBtnReplace"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addTo);
    buttons->addWidget(m_replace);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(buttons);
    connect(m_addTo, &QPushButton::clicked, this, [this] { done(AddToResult); });
    connect(m_replace, &QPushButton::clicked, this, [this] { done(ReplaceResult); });
}
