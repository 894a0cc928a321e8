/*
 * Drives the labels, progress bar and check box of a window it does not own, looking each of them
 * up again when it is needed. StartStep has to come before StepProgress, because it stores the
 * total that the "n of total" text is built from.
 */
#include "billing/batchprogress.h"

#include "framework/messagedlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace {

// The text is compared without its "&" marks and without regard to case, so "Close &When Done"
// matches too.
QCheckBox *CloseBox(QObject *window)
{
    if (!window)
        return nullptr;
    for (QCheckBox *box : window->findChildren<QCheckBox *>())
        if (box->text().remove(u'&').contains(QLatin1String("When Done"), Qt::CaseInsensitive))
            return box;
    return nullptr;
}

void SetLabel(QObject *window, const char *name, const QString &text)
{
    if (auto *label = window ? window->findChild<QLabel *>(QLatin1String(name)) : nullptr)
        label->setText(text);
}

} // namespace

void TWidgetProgress::SetCaption(const QString &caption)
{
    if (auto *widget = qobject_cast<QWidget *>(m_window))
        widget->setWindowTitle(TranslateText(caption));
}

void TWidgetProgress::StartStep(const QString &fileName, const QString &stepText, int total)
{
    m_total = total;
    SetLabel(m_window, "LabelFileName", fileName.toUpper());
    SetLabel(m_window, "LabelFileDesc", TranslateText(stepText));
    // QProgressBar shows a busy indicator for the range 0 to 0, so a step without rows gets 0 to
    // 1.
    if (auto *bar = m_window ? m_window->findChild<QProgressBar *>() : nullptr)
        bar->setRange(0, std::max(total, 1));
    StepProgress(0);
}

void TWidgetProgress::StepProgress(int done)
{
    SetLabel(m_window, "LabelProgress", QStringLiteral("%1 of %2").arg(done).arg(m_total));
    if (auto *bar = m_window ? m_window->findChild<QProgressBar *>() : nullptr)
        bar->setValue(done);
    // Lets the window repaint during the run, while clicks and keys stay queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWidgetProgress::ShowCloseWhenDone(bool visible)
{
    if (QCheckBox *box = CloseBox(m_window))
        box->setVisible(visible);
}

bool TWidgetProgress::CloseWhenDone() const
{
    const QCheckBox *box = CloseBox(m_window);
    return box && box->isChecked();
}
