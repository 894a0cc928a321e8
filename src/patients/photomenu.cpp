/*
 * A popup menu that reads and changes the photo held as bytes in the PICTURE field of a record.
 * The owning window supplies three callbacks: Record gives the table, Post saves it and Reshow
 * redraws the photo. Each change first goes through EditRecord, then writes or clears the field.
 * Inserting and pasting post at once, while deleting and scanning leave the record in edit for the
 * window to post. Copying and saving only read the field.
 */
#include "patients/photomenu.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/messagedlg.h"
#include "patients/photorules.h"
#include "shell/scanform.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>

TPhotoMenu::TPhotoMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("PopupMenuPhoto"));
    const auto item = [this](const char *name, const char *caption) {
        QAction *action = addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    };
    AcquireItem = item("AcquirePhoto1", "&Acquire Photo");
    SourceItem = item("SelectSource1", "&Select Source...");
    CopyItem = item("CopyPhoto1", "&Copy Photo");
    PasteItem = item("PastePhoto1", "&Paste Photo");
    DeleteItem = item("DeletePhoto1", "&Delete Photo");
    InsertItem = item("InsertPhoto1", "&Insert New Photo from File");
    SaveItem = item("SavePhoto1", "Save Photo to &File");
    // The enabled states are worked out again at each opening, since the record may have changed
    // since the last one.
    connect(this, &QMenu::aboutToShow, this, &TPhotoMenu::UpdateItems);
    connect(AcquireItem, &QAction::triggered, this, &TPhotoMenu::AcquirePhoto);
    connect(SourceItem, &QAction::triggered, this, [this] { SelectScanSource(parentWidget()); });
    connect(CopyItem, &QAction::triggered, this, &TPhotoMenu::CopyPhoto);
    connect(PasteItem, &QAction::triggered, this, &TPhotoMenu::PastePhoto);
    connect(DeleteItem, &QAction::triggered, this, &TPhotoMenu::DeletePhoto);
    connect(InsertItem, &QAction::triggered, this, [this] {
        TFileDialog dialog(parentWidget(), QString(), DataRoot, QStringLiteral("*.bmp"));
        dialog.setObjectName(QStringLiteral("OpenPictureDialog1"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("bmp"));
        // A cancelled dialog does not simply end the command: the record is still posted if a Post
        // callback is set, and the photo is redrawn when that succeeds.
        if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            InsertFromFile(dialog.selectedFiles().first());
        else if (Post && Reshow && Post())
            Reshow();
    });
    connect(SaveItem, &QAction::triggered, this, [this] {
        TFileDialog dialog(parentWidget(), QString(), DataRoot, QStringLiteral("*.bmp"));
        dialog.setObjectName(QStringLiteral("SavePictureDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("bmp"));
        if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            SaveToFile(dialog.selectedFiles().first());
    });
}

// The tests run from the outside in, because the field can be read only from an open table that
// stands on a row. A missing callback or a null table counts as no photo.
bool TPhotoMenu::HasPhoto() const
{
    TTable *record = Record ? Record() : nullptr;
    return record && record->Active() && record->HasRecord() && !record->IsEmpty()
           && !record->FieldByName(QStringLiteral("PICTURE")).AsBytes().isEmpty();
}

// Only saving and deleting are switched off without a photo. Copying stays enabled, and CopyPhoto
// returns quietly when there is nothing to copy.
void TPhotoMenu::UpdateItems()
{
    const bool has = HasPhoto();
    SaveItem->setEnabled(has);
    DeleteItem->setEnabled(has);
}

void TPhotoMenu::PopupAbove(QWidget *button)
{
    UpdateItems();
    // The offset lifts the menu by its own height. With a button top at 600 on the screen and a
    // menu 180 high, the menu opens at 420 and ends at the button.
    popup(button->mapToGlobal(QPoint(0, -sizeHint().height())));
}

// Returns true only when the record is in edit or insert, so callers may write the field at once.
// A record already being edited is left as it is; a locked one is reported and gives false.
bool TPhotoMenu::EditRecord()
{
    TTable *record = Record ? Record() : nullptr;
    if (!record || !record->Active() || !record->HasRecord() || record->IsEmpty())
        return false;
    if (record->State() != TDataSetState::Browse)
        return true;
    try {
        record->Edit();
    } catch (const ERecordLocked &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

void TPhotoMenu::InsertFromFile(const QString &fileName)
{
    // Read where it lies, byte for byte: never through a fixed name in a shared folder.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        TranslatedMessageDlg(file.errorString(), mtError, mbOK);
        return;
    }
    const QByteArray bytes = file.readAll();
    // Comes after the reading, so an unreadable file does not put the record into edit.
    if (!EditRecord())
        return;
    Record()->FieldByName(QStringLiteral("PICTURE")).SetValue(bytes);
    if (Post && Post() && Reshow)
        Reshow();
}

void TPhotoMenu::SaveToFile(const QString &fileName)
{
    if (!HasPhoto())
        return;
    const QByteArray bytes = Record()->FieldByName(QStringLiteral("PICTURE")).AsBytes();
    QFile file(fileName);
    // The flush is part of the test because a write may only have reached the buffer; a full disk
    // could otherwise go unnoticed here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        TranslatedMessageDlg(file.errorString(), mtError, mbOK);
}

void TPhotoMenu::DeletePhoto()
{
    if (!HasPhoto())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete photo?"), mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    if (!EditRecord())
        return;
    Record()->FieldByName(QStringLiteral("PICTURE")).Clear();
    // Nothing is posted here, so the photo leaves the stored record only when the window posts it.
    if (Reshow)
        Reshow();
}

void TPhotoMenu::CopyPhoto()
{
    if (!HasPhoto())
        return;
    QImage photo;
    // Bytes that do not decode as a picture leave the clipboard as it was.
    if (photo.loadFromData(Record()->FieldByName(QStringLiteral("PICTURE")).AsBytes()))
        QApplication::clipboard()->setImage(photo);
}

void TPhotoMenu::PastePhoto()
{
    const QImage picture = QApplication::clipboard()->image();
    if (picture.isNull()) {
        TranslatedMessageDlg(QStringLiteral("The clipboard does not hold a picture."), mtError,
                             mbOK);
        return;
    }
    if (!EditRecord())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Record()->FieldByName(QStringLiteral("PICTURE")).SetValue(BmpBytes(picture));
    // The result is kept so that the normal cursor is back before the photo is redrawn.
    const bool posted = Post && Post();
    QApplication::restoreOverrideCursor();
    if (posted && Reshow)
        Reshow();
}

void TPhotoMenu::AcquirePhoto()
{
    // Each page takes the photo in turn, unposted: with several the last one stays.
    AcquireScan(parentWidget(), [this](int, const QImage &page) {
        if (!EditRecord())
            return;
        Record()->FieldByName(QStringLiteral("PICTURE")).SetValue(BmpBytes(page));
    });
    if (Reshow)
        Reshow();
}

void TPhotoMenu::ShowPhoto(QLabel *frame, const QByteArray &bytes)
{
    QImage photo;
    if (!bytes.isEmpty())
        photo.loadFromData(bytes);
    const QSize size = PhotoFrameSize(photo.size());
    // A very flat photo can give a side of 0: 1000 x 2 yields 220 x 2 / 1000, cut to 0. The frame
    // is therefore held to at least one pixel each way, and the scaling below simply fills it, as
    // it already has the photo's proportions.
    frame->setFixedSize(size.expandedTo(QSize(1, 1)));
    if (photo.isNull())
        frame->clear();
    else
        frame->setPixmap(QPixmap::fromImage(photo.scaled(frame->size())));
}
