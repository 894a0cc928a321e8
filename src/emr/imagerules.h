#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

class QImage;

// The rectangle a thumbnail is stretched into: from (5, 5) to the thumbnail's size, the
// longer side 72 pixels and the shorter 72 x shorter / longer (truncated). Empty for a
// picture without a size.
QRect ThumbnailRect(const QSize &picture);
// A picture as a complete JPEG file, at the encoder's default quality.
QByteArray JpegBytes(const QImage &picture);
