/*
 * Prepares pictures for storage and adds them to a patient's images. A clipboard picture is
 * encoded as JPEG, while an imported file is kept byte for byte once it proves to decode as JPEG.
 * AddPatientImage takes the finished bytes, numbers the row under a lock on the patient and posts
 * it through the caller's table. It does not check the bytes again, so that must happen before the
 * call.
 */
#include "patients/imagerules.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"

#include <algorithm>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>

#include <cmath>

QRect ThumbnailRect(const QSize &picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    constexpr int Longest = 72;
    int width = Longest;
    int height = Longest;
    // A 1440 x 720 picture gets width 72 and height 72 * 720 / 1440 = 36. A square one takes this
    // branch too and gets 72 by 72.
    if (picture.width() >= picture.height())
        height = int(std::lround(double(Longest) * picture.height() / picture.width()));
    else
        width = int(std::lround(double(Longest) * picture.width() / picture.height()));
    // These are corner points, both inside the rectangle: (5, 5) to (72, 36) covers 68 by 32
    // pixels.
    return QRect(QPoint(5, 5), QPoint(width, height));
}

QByteArray ClipboardPictureJpeg(TRunNotices &notices)
{
    const QImage picture = QApplication::clipboard()->image();
    if (picture.isNull()) {
        notices << TRunNotice{QStringLiteral("The clipboard does not hold a picture.")};
        return {};
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray bytes = JpegBytes(picture);
    QApplication::restoreOverrideCursor();
    return bytes;
}

void CopyPictureToClipboard(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Set after the early return, because each override cursor must be matched by one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QImage picture;
    if (picture.loadFromData(bytes, "JPEG") || picture.loadFromData(bytes))
        QApplication::clipboard()->setImage(picture);
    QApplication::restoreOverrideCursor();
}

QByteArray JpegBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

bool IsJpegPicture(const QByteArray &bytes)
{
    if (!bytes.startsWith("\xFF\xD8"))
        return false;
    QImage picture;
    return picture.loadFromData(bytes, "JPEG") && picture.width() > 0 && picture.height() > 0;
}

QString NotJpegMessage()
{
    return QStringLiteral("The file is not a JPEG picture.");
}

bool ReadImportPicture(const QString &fileName, QByteArray &bytes, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // bytes is filled before the check, so after a refusal it still holds the file's content; go
    // by the return value.
    bytes = file.readAll();
    // A file the decoder cannot read would switch the thumbnails off for the whole practice.
    if (!IsJpegPicture(bytes)) {
        error = NotJpegMessage();
        return false;
    }
    return true;
}

qint64 AddPatientImage(TTable &images, const QString &patient, const QByteArray &picture,
                       const std::function<void(TTable &)> &more)
{
    const QString code = patient.trimmed();
    TTable owner;
    // The lock and the count use cursors of their own, so the shared tables keep their index and
    // position.
    CloneTableSettings(owner, *PracticeData().Patient);
    owner.SetIndexName(QStringLiteral("CODE"));
    owner.Open();
    // Stays false when no patient row matches; numbering then goes on without a lock, and nothing
    // is unlocked later.
    bool held = false;
    if (owner.FindKey({code})) {
        // The patient's row is the turnstile: it is held only for the moment of numbering.
        for (int attempt = 1; !held; ++attempt) {
            try {
                owner.LockRecord();
                held = true;
            } catch (const ERecordLocked &) {
                // Failures 1 to 99 lead to another try; the 100th passes the exception to the
                // caller.
                if (attempt >= 100)
                    throw;
            }
        }
    }
    qint64 sequence = 0;
    try {
        TTable cursor;
        CloneTableSettings(cursor, *PracticeData().Images);
        cursor.SetIndexName(QStringLiteral("KEY"));
        cursor.Open();
        cursor.SetRange({code}, {code});
        // Rows numbered 1, 2 and 5 give 5 here and 6 after the increment; a patient without images
        // starts at 1.
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            sequence = std::max(sequence,
                                cursor.FieldByName(QStringLiteral("SEQUENCE")).AsInteger());
        ++sequence;
        images.Append();
        AssignSyncKey(images, *PracticeData().Images);
        images.FieldByName(QStringLiteral("PATIENT")).SetAsString(code);
        images.FieldByName(QStringLiteral("DATE")).SetAsDate(Today());
        images.FieldByName(QStringLiteral("SEQUENCE")).SetAsInteger(sequence);
        images.FieldByName(QStringLiteral("PICTURE")).SetValue(picture);
        if (more)
            more(images);
        // Posted while the lock is still held, so the next workstation to get it counts this row
        // too.
        images.Post();
    } catch (...) {
        // The exception may have come before Append, when there is no new row to cancel.
        if (images.State() == TDataSetState::Insert)
            images.Cancel();
        if (held)
            owner.UnlockRecord();
        throw;
    }
    if (held)
        owner.UnlockRecord();
    return sequence;
}
