/*
 * Stores an annotation layer as a zlib-compressed BMP and paints it over a picture. Saving goes
 * from image to BMP to compressed bytes, and loading takes the same steps back. One colour, read
 * from the pixel at (1, 1), means see-through, so a fresh silver layer hides nothing when
 * combined.
 */
#include "patients/imageoverlay.h"

#include <algorithm>
#include <QBuffer>

#include <zlib.h>

QByteArray CompressStream(const QByteArray &source)
{
    uLongf size = compressBound(uLong(source.size()));
    QByteArray target(qsizetype(size), Qt::Uninitialized);
    // size goes in as the buffer's capacity and comes back as the number of bytes used, to which
    // the resize below trims the array.
    if (compress2(reinterpret_cast<Bytef *>(target.data()), &size,
                  reinterpret_cast<const Bytef *>(source.constData()), uLong(source.size()), 9)
        != Z_OK)
        return {};
    target.resize(qsizetype(size));
    return target;
}

QByteArray DecompressStream(const QByteArray &source)
{
    if (source.isEmpty())
        return {};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(source.constData()));
    stream.avail_in = uInt(source.size());
    QByteArray target;
    char chunk[64 * 1024];
    int result = Z_OK;
    // Each pass empties up to 64 KiB of output: 150000 bytes arrive as 65536, 65536 and 18928. A
    // stream cut short makes inflate return an error code, which ends the loop.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_OK || result == Z_STREAM_END)
            target.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    // What was inflated before an error is thrown away, so a damaged stream does not yield part of
    // a bitmap.
    return result == Z_STREAM_END ? target : QByteArray();
}

bool LoadImageOverlay(QImage &overlay, const QByteArray &blob)
{
    const QByteArray bitmap = DecompressStream(blob);
    if (!bitmap.startsWith("BM"))
        return false;
    QImage read;
    if (!read.loadFromData(bitmap, "BMP") || read.isNull())
        return false;
    overlay = read.convertToFormat(QImage::Format_RGB32);
    return true;
}

QByteArray SaveImageOverlay(const QImage &overlay)
{
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    // Without an alpha channel the BMP writer stores 24 bits per pixel.
    overlay.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    return CompressStream(bitmap);
}

QImage NewImageOverlay(const QSize &size)
{
    QImage overlay(size, QImage::Format_RGB32);
    overlay.fill(OverlaySilver);
    return overlay;
}

QRgb OverlayTransparentColor(const QImage &overlay)
{
    // A layer less than 2 pixels wide or high has no pixel at (1, 1).
    if (overlay.width() < 2 || overlay.height() < 2)
        return OverlaySilver;
    return overlay.pixel(1, 1) | 0xFF000000;
}

void CombineImageOverlay(QImage &picture, const QImage &overlay)
{
    if (picture.isNull() || overlay.isNull())
        return;
    // The loop below writes whole QRgb values, so the picture needs 32 bits per pixel.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    const QImage source = overlay.convertToFormat(QImage::Format_RGB32);
    // The top byte is masked off here and in the loop, so just red, green and blue are compared.
    const QRgb transparent = OverlayTransparentColor(source) & 0xFFFFFF;
    // Sizes may differ: the loop covers the overlap, and the rest of a larger picture stays as it
    // is.
    const int width = std::min(picture.width(), source.width());
    const int height = std::min(picture.height(), source.height());
    for (int y = 0; y < height; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            if ((from[x] & 0xFFFFFF) != transparent)
                to[x] = from[x] | 0xFF000000;
    }
}
