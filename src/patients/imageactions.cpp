/*
 * Carries out actions on the current row of an images table that the caller passes in: zoom, print
 * and delete, plus a spell check of a notes control. Zoom, print and spelling read what they need
 * and hand over to other forms, while deletion works on the table directly.
 */
#include "patients/imageactions.h"

#include "data/engine/table.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/mdichildform.h"
#include "framework/spellingform.h"
#include "framework/windowplacement.h"
#include "patients/imageoverlay.h"
#include "patients/zoomimageform.h"
#include "reports/customprintform.h"

#include <QImage>
#include <QLineEdit>

namespace {

QString RowText(TTable &images, const char *field)
{
    return images.FieldByName(QLatin1String(field)).AsString().trimmed();
}

} // namespace

void ZoomImageRow(TTable &images)
{
    if (!images.HasRecord() || images.IsEmpty())
        return;
    const QByteArray bytes = images.FieldByName(QStringLiteral("PICTURE")).AsBytes();
    QImage picture;
    // JPEG is tried first, then whatever format Qt detects from the bytes. A picture that fails
    // both, or has no size, opens no window.
    if ((!picture.loadFromData(bytes, "JPEG") && !picture.loadFromData(bytes))
        || picture.width() <= 0 || picture.height() <= 0)
        return;
    QImage overlay;
    // The result is not tested: a missing or unreadable overlay leaves the image null, and the
    // zoom opens all the same.
    LoadImageOverlay(overlay, images.FieldByName(QStringLiteral("OVERLAY")).AsBytes());
    TZoomImageForm *zoom = nullptr;
    CreateLocalisedForm(zoom);
    zoom->LoadImage(picture, overlay, RowText(images, "SEQUENCE"), RowText(images, "PATIENT"));
    FitFormToScreen(zoom);
    ShowMDIChild(zoom);
}

void PrintImageRow(TTable &images)
{
    // The row is read before the form opens, so the number and both texts belong to one row even
    // if opening moves the cursor. The callback holds the number by copy.
    const qint64 recno = images.RecNo();
    const QString patient = RowText(images, "PATIENT");
    const QString sequence = RowText(images, "SEQUENCE");
    TCustomPrintForm *print =
        OpenCustomPrint(QStringLiteral("IMAGE"),
                        [recno](TCustomPrintForm &form) { form.Run.SingleRecord = recno; });
    if (!print)
        return;
    print->EditData[0]->setText(patient);
    print->EditData[1]->setText(sequence);
}

void SpellImageNotes(QWidget *memo)
{
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(memo);
}

bool DeleteImageRow(TTable &images, TMsgDlgButtons buttons)
{
    // An answer other than Yes returns before the table is touched, so a pending edit survives a
    // refusal.
    if (TranslatedMessageDlg(QStringLiteral("Delete image?"), mtConfirmation, buttons) != mrYes)
        return false;
    if (images.State() != TDataSetState::Browse)
        images.Cancel();
    images.Delete();
    return true;
}
