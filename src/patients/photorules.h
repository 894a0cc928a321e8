#pragma once

#include <QByteArray>
#include <QSize>

class QImage;
class TTable;

// The photo of a patient or contact (PICTURE, a BMP file), kept no larger than its frame:
// before a post a photo wider or taller than 220 pixels becomes a bitmap whose longer side
// is 220 (the other side cut to whole pixels). A photo inserted from a file that fits is
// kept byte for byte.
void ReducePhoto(TTable &row);

// The frame fitted to a photo: 220 wide and 220 x height / width high for a photo wider than
// tall, else 220 high (fractions cut off); 220 x 220 without a photo.
QSize PhotoFrameSize(const QSize &photo);
// A picture as a BMP file, as pasted and scanned photos are stored.
QByteArray BmpBytes(const QImage &picture);
