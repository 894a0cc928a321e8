#include "reports/reportprocessform.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

void CenterOnScreen(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace

TReportProcessForm::TReportProcessForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ReportProcessForm"));
    setWindowTitle(QStringLiteral("Reports"));
    auto *label = new QLabel(QStringLiteral("Print Processing...Please Wait."), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtnCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        Cancelled = true;
        close();
    });
    adjustSize();
    m_createdSize = size();
}

void TReportProcessForm::showEvent(QShowEvent *event)
{
    Cancelled = false;
    CenterOnScreen(this);
    QDialog::showEvent(event);
}

void TReportProcessForm::reject()
{
    // Escape is the cancel button.
    Cancelled = true;
    QDialog::reject();
}

void TReportProcessForm::changeEvent(QEvent *event)
{
    // Out of the way while the user works in another window; the run goes on. A cancelled
    // box stays closed: showing it again would clear the cancel the run has yet to read.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()
        && !Cancelled)
        showMinimized();
    QDialog::changeEvent(event);
}

void TReportProcessForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (width() > m_createdSize.width() || height() > m_createdSize.height()) {
        resize(m_createdSize);
        CenterOnScreen(this);
    }
}
