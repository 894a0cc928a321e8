/*
 * Builds a titled window with a notice and a Close button, which can live among the MDI children
 * or on its own. The constructor's flag decides in FormCreate whether it is added to them; closing
 * goes by what the window then is.
 */
#include "framework/standinform.h"

#include "framework/mdichildform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TStandInForm::TStandInForm(int number, const QString &title, bool mdiChild)
    : m_number(number), m_mdiChild(mdiChild)
{
    setObjectName(QStringLiteral("StandInForm%1").arg(number));
    setWindowTitle(title);
    LabelUnavailable = new QLabel(QStringLiteral("This window is not included in this program."), this);
    LabelUnavailable->setObjectName(QStringLiteral("LabelUnavailable"));
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelUnavailable);
    layout->addWidget(ButtonClose, 0, Qt::AlignRight);
}

void TStandInForm::FormCreate()
{
    if (m_mdiChild)
        AddMDIChild(this);
}

void TStandInForm::FormSetup()
{
    ShowMDIChild(this);
}

void TStandInForm::closeEvent(QCloseEvent *event)
{
    if (IsMDIChild(this))
        HideMDIChild(this, event);
    else
        QWidget::closeEvent(event);
}
