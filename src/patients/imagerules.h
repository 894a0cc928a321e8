#pragma once

#include "framework/runnotice.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QImage;
class TTable;

// The rectangle a thumbnail is stretched into: from (5, 5) to the thumbnail's size, the
// longer side 72 pixels and the shorter 72 x shorter / longer, rounded to the nearest pixel.
// Empty for a picture without a size.
QRect ThumbnailRect(const QSize &picture);
// A picture as a complete JPEG file, at the encoder's default quality.
QByteArray JpegBytes(const QImage &picture);
// The clipboard's picture as a JPEG file; empty, with why in notices, when it holds none.
QByteArray ClipboardPictureJpeg(TRunNotices &notices);
// Puts a stored picture on the clipboard when its bytes read as one.
void CopyPictureToClipboard(const QByteArray &bytes);
// True when the bytes are a JPEG file the decoder reads to a picture with a size.
bool IsJpegPicture(const QByteArray &bytes);
// The refusal of a picture file that is not a JPEG one.
QString NotJpegMessage();
// Reads a picture file to import where it lies (never through a copy in a shared folder).
// False with the reason in error when it cannot be read or is not a JPEG picture.
bool ReadImportPicture(const QString &fileName, QByteArray &bytes, QString &error);

// Adds a picture as the patient's next image through images (the caller's view of the
// practice's Images table, which may be filtered): the sequence is the highest of all the
// patient's rows + 1, taken while the patient's row is locked so that two workstations
// never number alike. The row gets its sync keys and today's DATE; more fills further
// fields before the post. Returns the new SEQUENCE; throws ERecordLocked when the patient's
// row stays held by another workstation.
qint64 AddPatientImage(TTable &images, const QString &patient, const QByteArray &picture,
                       const std::function<void(TTable &)> &more = {});
