/*
 * Shows one picture item of a print template for editing. Fill copies the item's section,
 * placement and file name into the fields, and Apply writes them back. Until Apply runs the item
 * is untouched, so cancelling needs no undo. ImageFileName links the steps: Fill and the load
 * button set it, showing the dialog previews it and Apply stores it, so Fill belongs before the
 * dialog is shown.
 */
#include "reports/formimage.h"

#include "framework/filedialog.h"
#include "framework/namedwidgets.h"
#include "reports/templatedesign.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The picture dialog's filter as the templates' program gives it: text|pattern.
const QString kImageFilter = QStringLiteral("Bitmaps (*.bmp)|*.bmp");

QString AskImageFile(QWidget *parent, const QString &filter)
{
    // Only the part before the bar is passed on, here "Bitmaps (*.bmp)".
    return ChooseFileToOpen(parent, QString(), QString(), filter.section(u'|', 0, 0));
}

} // namespace

QString (*ChooseImageFile)(QWidget *parent, const QString &filter) = AskImageFile;

TFormImage::TFormImage(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormImage"));
    setWindowTitle(tr("Image Format"));
    ComboBoxSection = Named<QComboBox>(this, "ComboBoxSection");
    EditLEft = Named<QLineEdit>(this, "EditLEft");
    EditTop = Named<QLineEdit>(this, "EditTop");
    EditWidth = Named<QLineEdit>(this, "EditWidth");
    EditHeight = Named<QLineEdit>(this, "EditHeight");
    Image1 = Named<QLabel>(this, "Image1");
    // The label stretches its pixmap to its own size, so the picture keeps its proportions only
    // because LoadPreview resizes the label to match.
    Image1->setScaledContents(true);
    Image1->setFixedSize(150, 150);
    // Taken once, while the label is still 150 high; later previews change the label's height, but
    // the limit for the longer side must stay.
    PreviewSize = Image1->height();
    auto *load = NamedButton(this, "ButtonLoad", tr("Load Image from File"));
    auto *ok = NamedButton(this, "BitBtnOK", tr("&OK"));
    auto *cancel = NamedButton(this, "BitBtnCancel", tr("&Cancel"));

    auto *fields = new QFormLayout;
    fields->addRow(tr("Section"), ComboBoxSection);
    fields->addRow(tr("Left"), EditLEft);
    fields->addRow(tr("Top"), EditTop);
    fields->addRow(tr("Width"), EditWidth);
    fields->addRow(tr("Height"), EditHeight);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(load);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(load, &QPushButton::clicked, this, &TFormImage::LoadImageClick);
    connect(ok, &QPushButton::clicked, this, &TFormImage::BitBtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &TFormImage::BitBtnCancelClick);
}

void TFormImage::Fill(const TDesignItem &item, const TTemplateDesign &design)
{
    ComboBoxSection->clear();
    ComboBoxSection->addItems(design.SectionNames());
    // The section names must be in the list first, as a combo box that is not editable selects
    // only a text it holds.
    ComboBoxSection->setCurrentText(item.Hint);
    const TDesignPlacement placement = design.PlacementOf(item);
    EditLEft->setText(placement.Left);
    EditTop->setText(placement.Top);
    EditWidth->setText(placement.Width);
    EditHeight->setText(placement.Height);
    ImageFileName = item.ImageFile;
}

void TFormImage::Apply(TDesignItem &item, TTemplateDesign &design) const
{
    item.ImageFile = ImageFileName;
    design.ApplyPlacement({EditLEft->text(), EditTop->text(), EditWidth->text(),
                           EditHeight->text(), ComboBoxSection->currentText()},
                          item, true);
    item.ImagePath = DesignPicturePath(ImageFileName);
}

void TFormImage::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFormImage::FormShow()
{
    // Closing by Escape or the window frame bypasses both button handlers, so ResultCode then
    // stays 0, distinct from OK and Cancel.
    ResultCode = 0;
    LoadPreview(DesignPicturePath(ImageFileName));
}

// The longer side becomes previewSize and the other follows in proportion, rounded: at 150, a
// 300x200 picture gives 150x100 and a 200x300 one 100x150. Smaller pictures are enlarged too, and
// a square takes the last return.
QSize TFormImage::FittedPreview(const QSize &picture, int previewSize)
{
    // Also keeps the divisions below from dividing by zero.
    if (picture.width() <= 0 || picture.height() <= 0)
        return picture;
    if (picture.width() > picture.height())
        return {previewSize,
                int(std::lround(double(previewSize) * picture.height() / picture.width()))};
    return {int(std::lround(double(previewSize) * picture.width() / picture.height())),
            previewSize};
}

void TFormImage::LoadPreview(const QString &path)
{
    const QPixmap picture(path);
    Image1->setPixmap(picture);
    // A file that cannot be read gives a null pixmap, which empties the label but leaves its size
    // as it was.
    if (!picture.isNull())
        Image1->setFixedSize(FittedPreview(picture.size(), PreviewSize));
}

void TFormImage::LoadImageClick()
{
    const QString chosen = ChooseImageFile(this, kImageFilter);
    if (chosen.isEmpty())
        return;
    ImageFileName = QFileInfo(chosen).absoluteFilePath();
    LoadPreview(ImageFileName);
}

void TFormImage::BitBtnOKClick()
{
    // Set before done, which ends the modal loop. OkResult is not QDialog::Accepted, so the
    // accepted signal is not emitted and callers must compare with OkResult.
    ResultCode = OkResult;
    done(OkResult);
}

void TFormImage::BitBtnCancelClick()
{
    // CancelResult is not zero, so the result cannot be tested as true or false.
    ResultCode = CancelResult;
    done(CancelResult);
}
