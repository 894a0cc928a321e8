/*
 * Builds the splash window and paints its picture in code. The constructor nests a label in a
 * panel placed one pixel in from the corner. Each show then runs FormShow, which works outwards
 * from picture to label to panel to window, so the sizes must be set in that order.
 */
#include "shell/logoform.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

TLogoForm *LogoForm = nullptr;

TLogoForm::TLogoForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("LogoForm"));
    setWindowTitle(QStringLiteral("Quillomar"));
    QPalette frame = palette();
    frame.setColor(QPalette::Window, Qt::black);
    setPalette(frame);
    // Needed for the frame: a filled black background shows wherever the panel leaves the window
    // uncovered.
    setAutoFillBackground(true);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->move(1, 1);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(SplashPicture());
    Image1->move(0, 0);
}

void TLogoForm::FormShow()
{
    Image1->resize(Image1->pixmap().size());
    Panel1->resize(Image1->size());
    // One pixel on each side: the 420 by 240 picture gives a window of 422 by 242.
    setFixedSize(Panel1->width() + 2, Panel1->height() + 2);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Uses the window's own rect, so it must follow setFixedSize to centre the final size.
        move(area.center() - rect().center());
    }
}

void TLogoForm::showEvent(QShowEvent *event)
{
    FormShow();
    QWidget::showEvent(event);
}

QPixmap TLogoForm::SplashPicture()
{
    // A new pixmap has undefined content; the gradient below covers all of it.
    QPixmap picture(420, 240);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, QColor(0x1F, 0x4E, 0x79));
    sky.setColorAt(1, QColor(0x9C, 0xC3, 0xE6));
    painter.fillRect(picture.rect(), sky);
    // A quill over the name.
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(70, 170, 130, 60);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(118, 84), 12, 34);
    painter.setPen(Qt::white);
    QFont title(QStringLiteral("Arial"), 30, QFont::Bold);
    painter.setFont(title);
    painter.drawText(QRect(140, 70, 270, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quillomar"));
    painter.setFont(QFont(QStringLiteral("Arial"), 11));
    painter.drawText(QRect(140, 130, 270, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Practice Management"));
    return picture;
}
