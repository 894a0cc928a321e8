/*
 * Draws the text cut to the label's present width and answers a tool tip request with the whole
 * text when the two differ; both take the cut text from ShownText, so the tip agrees with what is
 * painted.
 */
#include "patients/fittedlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TFittedLabel::TFittedLabel(QWidget *parent) : QLabel(parent)
{
    // The width follows the layout's columns, the height one line of text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Markup would be measured and cut as raw characters.
    setTextFormat(Qt::PlainText);
}

QString TFittedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool TFittedLabel::event(QEvent *event)
{
    // A tool tip set on the label itself goes to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString shown = ShownText();
        if (shown != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void TFittedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(),
                          int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}
