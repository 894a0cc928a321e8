#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

// The stored annotations of an image (OVERLAY): one zlib stream, compressed at level 9, of a
// whole BMP file of the picture's pixel size. Pixels of the colour at (1, 1) let the picture
// show through; a new overlay is all silver. Any BMP depth is read back; this system writes
// 24 bits per pixel.

// The colour of a new overlay.
inline constexpr QRgb OverlaySilver = 0xFFC0C0C0;

// The whole source, deflated at level 9 into one zlib stream.
QByteArray CompressStream(const QByteArray &source);
// The source inflated from its start; empty for an empty source or a damaged stream.
QByteArray DecompressStream(const QByteArray &source);

// Reads a stored overlay; false (overlay untouched) when the blob is empty or not an
// overlay.
bool LoadImageOverlay(QImage &overlay, const QByteArray &blob);
// The blob that stores an overlay.
QByteArray SaveImageOverlay(const QImage &overlay);
// A fresh overlay for a picture of that size.
QImage NewImageOverlay(const QSize &size);
// The overlay's transparent colour: its pixel at (1, 1).
QRgb OverlayTransparentColor(const QImage &overlay);
// Draws the overlay unscaled at (0, 0) onto picture, leaving out its transparent colour.
void CombineImageOverlay(QImage &picture, const QImage &overlay);
