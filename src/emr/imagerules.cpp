/*
 * Computes where a picture's thumbnail is drawn, keeping its proportions, and encodes pictures as
 * JPEG in memory.
 */
#include "emr/imagerules.h"

#include <QBuffer>
#include <QImage>

QRect ThumbnailRect(const QSize &picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    constexpr int Longest = 72;
    int width = Longest;
    int height = Longest;
    if (picture.width() >= picture.height())
        height = Longest * picture.height() / picture.width();
    else
        width = Longest * picture.width() / picture.height();
    // QRect includes both corners: 800x600 gives height 54, so (5,5) to (72,54) spans 68 by 50.
    return QRect(QPoint(5, 5), QPoint(width, height));
}

QByteArray JpegBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}
