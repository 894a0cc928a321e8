/*
 * Shows a picture with annotations and lets the user draw on it with the mouse. Three images work
 * together: BaseImage stays as loaded, Overlay holds the annotations, and Composite is what is
 * painted. The composite widget passes on mouse positions as displayed; PicturePoint scales them
 * to picture pixels, and finished strokes go into both Composite and Overlay. LoadImage must run
 * before anything is drawn. Typed text waits in TextBox until ApplyTextBox paints it, which
 * happens on a tool change, the next text click, a save or a close.
 */
#include "patients/zoomimageform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "patients/imageoverlay.h"
#include "reports/customprintform.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// In the order of ColorButtons. The alpha byte must be FF, because SelectColor compares these
// values with a PenColor whose alpha it has forced to FF.
constexpr QRgb SwatchColors[5] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF008000, 0xFF0000FF};

QPushButton *Button(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(QLatin1String(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

TCompositeImage::TCompositeImage(TZoomImageForm *form, QWidget *parent)
    : QWidget(parent), m_form(form)
{
    setObjectName(QStringLiteral("CompositeImage"));
}

void TCompositeImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Drawing into rect() stretches the picture to the widget's size. The eraser marker is painted
    // over it in displayed pixels and never enters an image.
    painter.drawImage(rect(), m_form->Composite);
    if (EraserShown) {
        painter.setPen(Qt::black);
        painter.setBrush(QColor(OverlaySilver));
        // The one-pixel pen adds to the size: for EraserAt (50,50) the marker covers 45 to 54 both
        // ways, the same ten pixels that EraseAt clears at actual size.
        painter.drawRect(QRect(EraserAt - QPoint(5, 5), QSize(9, 9)));
    }
}

void TCompositeImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_form->CompositeMouseDown(event->position().toPoint());
}

void TCompositeImage::mouseMoveEvent(QMouseEvent *event)
{
    // Moves are passed on with no button held too, as the eraser marker follows the pointer;
    // m_drawing in the form decides whether a move draws.
    m_form->CompositeMouseMove(event->position().toPoint());
}

void TCompositeImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_form->CompositeMouseUp(event->position().toPoint());
}

TZoomImageForm::TZoomImageForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("ZoomImageForm"));
    setWindowTitle(QStringLiteral("Zoom Image"));
    ScrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    // No parent is needed here: QScrollArea::setWidget takes ownership.
    CompositeImage = new TCompositeImage(this, nullptr);
    // Without tracking, Qt reports moves only while a button is held, and the eraser marker would
    // stand still between strokes.
    CompositeImage->setMouseTracking(true);
    ScrollBox->setWidget(CompositeImage);
    // As a child of the composite widget the box scrolls with the picture, and its position is in
    // displayed pixels, as ApplyTextBox expects.
    TextBox = new QPlainTextEdit(CompositeImage);
    TextBox->setObjectName(QStringLiteral("TextBox"));
    TextBox->setFrameShape(QFrame::NoFrame);
    TextBox->resize(160, 60);
    TextBox->hide();

    BtnOverlay = Button(this, "BtnOverlay", "&Overlay");
    BtnOverlay->setCheckable(true);
    BtnActual = Button(this, "BtnActual", "&Show Actual");
    BtnFitWidth = Button(this, "BtnFitWidth", "Fit to &Width");
    BtnFitHeight = Button(this, "BtnFitHeight", "Fit to &Height");
    BtnClear = Button(this, "BtnClear", "C&lear");
    BtnPrint = Button(this, "BtnPrint", "&Print");
    BtnClose = Button(this, "BtnClose", "&Close");
    BtnFont = Button(this, "BtnFont", "&Font...");

    auto *tools = new QGridLayout;
    static const char *const toolCaptions[5] = {"Line", "Oval", "Freehand", "Eraser", "Text"};
    for (int n = 0; n < 5; ++n) {
        ToolButtons[n] = new QToolButton(this);
        ToolButtons[n]->setObjectName(QStringLiteral("ToolButton%1").arg(n + 1));
        ToolButtons[n]->setText(QLatin1String(toolCaptions[n]));
        ToolButtons[n]->setCheckable(true);
        ToolButtons[n]->setAutoExclusive(true);
        // One column of buttons of one width, each beside its colour, not a ragged edge.
        ToolButtons[n]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tools->addWidget(ToolButtons[n], n, 0);
        // Tools are numbered from 1, so the button at index 3, the eraser, selects tool 4. clicked
        // comes from the user and not from setChecked, so SelectTool can check a button without
        // being called again.
        connect(ToolButtons[n], &QToolButton::clicked, this, [this, n] { SelectTool(n + 1); });
        ColorButtons[n] = new QToolButton(this);
        ColorButtons[n]->setObjectName(QStringLiteral("ColorButton%1").arg(n + 1));
        ColorButtons[n]->setCheckable(true);
        ColorButtons[n]->setAutoExclusive(true);
        ColorButtons[n]->setStyleSheet(
            QStringLiteral("background-color: %1").arg(QColor(SwatchColors[n]).name()));
        tools->addWidget(ColorButtons[n], n, 1);
        connect(ColorButtons[n], &QToolButton::clicked, this,
                [this, n] { SelectColor(SwatchColors[n]); });
    }
    tools->addWidget(BtnFont, 5, 0, 1, 2);
    tools->setRowStretch(6, 1);
    ToolButtons[0]->setChecked(true);
    ColorButtons[0]->setChecked(true);

    auto *top = new QHBoxLayout;
    top->addWidget(ScrollBox, 1);
    top->addLayout(tools);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {BtnOverlay, BtnActual, BtnFitWidth, BtnFitHeight, BtnClear, BtnPrint, BtnClose})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(760, 560);

    // toggled also fires when LoadImage checks the button in code, unlike clicked.
    connect(BtnOverlay, &QPushButton::toggled, this, [this](bool on) { ShowOverlay(on); });
    connect(BtnActual, &QPushButton::clicked, this, [this] { ShowActual(); });
    connect(BtnFitWidth, &QPushButton::clicked, this, [this] { FitToWidth(); });
    connect(BtnFitHeight, &QPushButton::clicked, this, [this] { FitToHeight(); });
    connect(BtnClear, &QPushButton::clicked, this, [this] { ClearAnnotations(); });
    connect(BtnPrint, &QPushButton::clicked, this, [this] { Print(); });
    // This button saves without a question; closing the window in another way asks first when
    // something was modified.
    connect(BtnClose, &QPushButton::clicked, this, [this] {
        m_closeWithoutAsking = true;
        close();
    });
    // ApplyTextBox reads the font when it paints, so a change here also affects text still being
    // typed.
    connect(BtnFont, &QPushButton::clicked, this, [this] {
        QFontDialog dialog(TextBox->font(), this);
        dialog.setObjectName(QStringLiteral("FontDialog1"));
        if (ExecModalDialog(dialog) == QDialog::Accepted)
            TextBox->setFont(dialog.selectedFont());
    });
}

void TZoomImageForm::LoadImage(const QImage &picture, const QImage &overlay,
                               const QString &sequence, const QString &patient)
{
    BaseImage = picture.convertToFormat(QImage::Format_RGB32);
    ImageWidth = BaseImage.width();
    ImageHeight = BaseImage.height();
    Overlay = overlay.isNull() ? NewImageOverlay(BaseImage.size())
                               : overlay.convertToFormat(QImage::Format_RGB32);
    // QImage shares its pixels until one copy is painted on, so drawing on Composite leaves
    // BaseImage as loaded.
    Composite = BaseImage;
    Sequence = sequence;
    PatientCode = patient;
    Modified = false;
    // setChecked reports a change only when the button was unchecked, hence the direct ShowOverlay
    // call for a button that is already down.
    BtnOverlay->setChecked(true);
    ShowOverlay(true);
    ShowActual();
}

void TZoomImageForm::ShowOverlay(bool shown)
{
    // Starting again from the base removes the annotations from view; Overlay itself is not
    // touched, so showing it again brings them back.
    Composite = BaseImage;
    if (shown)
        CombineImageOverlay(Composite, Overlay);
    CompositeImage->update();
}

// Resizes the widget and derives the factors from displayed to picture pixels: a picture 2000 wide
// shown 500 wide gives ScaleX 4. An empty size keeps the former factors, which avoids a division
// by zero.
void TZoomImageForm::SetCompositeSize(const QSize &size)
{
    CompositeImage->resize(size);
    if (size.width() > 0 && size.height() > 0) {
        ScaleX = float(ImageWidth) / float(size.width());
        ScaleY = float(ImageHeight) / float(size.height());
    }
    CompositeImage->update();
}

void TZoomImageForm::ShowActual()
{
    SetCompositeSize(QSize(ImageWidth, ImageHeight));
    // Set outright because SetCompositeSize keeps the former factors when the picture is empty.
    ScaleX = 1.0f;
    ScaleY = 1.0f;
}

void TZoomImageForm::FitToWidth()
{
    if (ImageWidth <= 0)
        return;
    const int box = ScrollBox->width();
    // The width leaves room for two scroll bars, while the height is reckoned from the full box. A
    // 1000 x 500 picture in a box 600 wide with 17-pixel bars becomes 566 x 300, so ScaleX and
    // ScaleY differ slightly and must be kept apart.
    SetCompositeSize(QSize(box - 2 * ScrollBarWidth,
                           int(std::lround(double(ImageHeight) / ImageWidth * box))));
}

void TZoomImageForm::FitToHeight()
{
    if (ImageHeight <= 0)
        return;
    const int box = ScrollBox->height();
    SetCompositeSize(QSize(int(std::lround(double(ImageWidth) / ImageHeight * box)),
                           box - 2 * ScrollBarWidth));
}

// With both factors at 4, a click at (100,50) becomes (400,200). The result is not clamped: a drag
// that leaves the widget gives points outside the picture, which QPainter clips.
QPoint TZoomImageForm::PicturePoint(const QPoint &displayed) const
{
    return QPoint(int(std::lround(displayed.x() * double(ScaleX))),
                  int(std::lround(displayed.y() * double(ScaleY))));
}

void TZoomImageForm::SelectTool(int tool)
{
    // Text still being typed is painted before the tool changes, so switching tools does not lose
    // it.
    ApplyTextBox();
    Tool = tool;
    if (tool >= 1 && tool <= 5)
        ToolButtons[tool - 1]->setChecked(true);
    // The marker stays away until the next move with the eraser.
    CompositeImage->EraserShown = false;
    CompositeImage->update();
}

void TZoomImageForm::SelectColor(QRgb color)
{
    PenColor = color | 0xFF000000;
    for (int n = 0; n < 5; ++n)
        if (SwatchColors[n] == PenColor)
            ColorButtons[n]->setChecked(true);
    // The palette shows the colour while typing. ApplyTextBox uses the PenColor of its own moment,
    // so picking a colour with the box open recolours all of its text.
    QPalette palette = TextBox->palette();
    palette.setColor(QPalette::Text, QColor(PenColor));
    TextBox->setPalette(palette);
}

// Paints the provisional line or oval on Composite only. Removing a band needs the same points,
// tool and colour as drawing it. With a black pen a channel value of 5A turns into A5, and the
// second pass turns it back into 5A.
void TZoomImageForm::DrawBand(const QPoint &from, const QPoint &to)
{
    // Drawn twice in not-xor mode the band leaves the composite as it was.
    QPainter painter(&Composite);
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.setPen(QColor(PenColor));
    if (Tool == 1)
        painter.drawLine(from, to);
    else
        painter.drawEllipse(QRect(from, to).normalized());
}

// Clears a square of 10 x 10 picture pixels: for (50,50) it runs from 45 to 54. Composite gets the
// picture's own pixels back and Overlay is filled with OverlaySilver, so both images must be
// changed together.
void TZoomImageForm::EraseAt(const QPoint &at)
{
    const QRect square(at - QPoint(5, 5), QSize(10, 10));
    {
        QPainter painter(&Composite);
        painter.drawImage(square.topLeft(), BaseImage, square);
    }
    QPainter painter(&Overlay);
    painter.fillRect(square, QColor(OverlaySilver));
}

void TZoomImageForm::CompositeMouseDown(const QPoint &displayed)
{
    // With the overlay hidden nothing may be drawn, as the user would not see what is added to it.
    if (!BtnOverlay->isChecked())
        return;
    const QPoint at = PicturePoint(displayed);
    if (Tool == 5) {
        // There is only one text box, so earlier text must be painted at its old place before the
        // box moves.
        ApplyTextBox();
        // The box sits where the click was on screen; applying it scales its place back to
        // picture pixels.
        TextBox->move(displayed);
        TextBox->clear();
        // The box gets its text colour only through SelectColor, which may not have run yet when
        // the box is first shown.
        SelectColor(PenColor);
        TextBox->show();
        TextBox->setFocus();
    } else {
        m_drawing = true;
    }
    // A press alone counts as a change, whether or not a mark follows. ApplyTextBox relies on
    // this, since it does not set the flag itself.
    Modified = true;
    // Both points start equal, which tells the move and release handlers that no band has been
    // drawn yet.
    m_start = at;
    m_last = at;
    if (Tool == 4)
        EraseAt(at);
    CompositeImage->update();
}

void TZoomImageForm::CompositeMouseMove(const QPoint &displayed)
{
    const QPoint at = PicturePoint(displayed);
    // This runs before the m_drawing test so that the marker follows a plain hover. It keeps the
    // displayed position because paintEvent draws it unscaled.
    if (Tool == 4) {
        CompositeImage->EraserShown = true;
        CompositeImage->EraserAt = displayed;
    }
    if (m_drawing) {
        switch (Tool) {
        case 1:
        case 2:
            // On the first move there is no earlier band, and a call to remove one would draw it
            // instead.
            if (m_last != m_start)
                DrawBand(m_start, m_last);
            DrawBand(m_start, at);
            break;
        case 3:
            // A freehand stroke is final at once: each move adds a segment from the last point to
            // both images, with no band to take back.
            for (QImage *image : {&Composite, &Overlay}) {
                QPainter painter(image);
                painter.setPen(QColor(PenColor));
                painter.drawLine(m_last, at);
            }
            break;
        case 4:
            EraseAt(at);
            break;
        default:
            break;
        }
        m_last = at;
    }
    CompositeImage->update();
}

void TZoomImageForm::CompositeMouseUp(const QPoint &displayed)
{
    // Text clicks and presses with the overlay hidden never set m_drawing, so their release ends
    // here.
    if (!m_drawing)
        return;
    const QPoint at = PicturePoint(displayed);
    if (Tool == 1 || Tool == 2) {
        // The band on screen ends at m_last, not at the release point, so it is removed there.
        // Only then is the final shape painted normally, and this is the first time Overlay
        // receives it.
        if (m_last != m_start)
            DrawBand(m_start, m_last);
        for (QImage *image : {&Composite, &Overlay}) {
            QPainter painter(image);
            painter.setPen(QColor(PenColor));
            if (Tool == 1)
                painter.drawLine(m_start, at);
            else
                painter.drawEllipse(QRect(m_start, at).normalized());
        }
    } else if (Tool == 3 && at != m_last) {
        for (QImage *image : {&Composite, &Overlay}) {
            QPainter painter(image);
            painter.setPen(QColor(PenColor));
            painter.drawLine(m_last, at);
        }
    } else if (Tool == 4) {
        const QRect square(m_last - QPoint(5, 5), QSize(10, 10));
        QPainter painter(&Composite);
        painter.drawImage(square.topLeft(), BaseImage, square);
        CombineImageOverlay(Composite, Overlay);
    }
    m_drawing = false;
    CompositeImage->update();
}

void TZoomImageForm::ApplyTextBox()
{
    // A hidden box means no text is waiting, so repeated calls do nothing. isVisible is also false
    // once the window is hidden, which is why closeEvent calls this before hiding it.
    if (!TextBox->isVisible())
        return;
    TextBox->hide();
    const QStringList lines = TextBox->toPlainText().split(u'\n');
    const QFontMetrics metrics(TextBox->font());
    // The box's place is scaled to picture pixels like a mouse position: x 100 at ScaleX 2 gives
    // 200, less 5 is 195.
    const int x = int(std::lround(TextBox->x() * double(ScaleX))) - 5;
    const int y = int(std::lround(TextBox->y() * double(ScaleY))) - 5;
    for (QImage *image : {&Overlay, &Composite}) {
        QPainter painter(image);
        painter.setFont(TextBox->font());
        painter.setPen(QColor(PenColor));
        // drawText takes the baseline, so the ascent is added to the top of the line. With y 40,
        // height 16 and ascent 12 the first two lines sit at 52 and 68.
        for (int n = 0; n < lines.size(); ++n)
            painter.drawText(QPoint(x, y + n * metrics.height() + metrics.ascent()),
                             lines.at(n).trimmed());
    }
    CompositeImage->update();
}

void TZoomImageForm::ClearAnnotations()
{
    if (TranslatedMessageDlg(QStringLiteral("Clear all image annotations?"), mtConfirmation,
                             mbYes | mbNo)
        != mrYes)
        return;
    // Hiding the box without ApplyTextBox discards the text being typed, because later calls skip
    // a hidden box.
    TextBox->hide();
    Composite = BaseImage;
    Overlay = NewImageOverlay(BaseImage.size());
    CompositeImage->update();
}

void TZoomImageForm::SaveOverlay()
{
    // Must come before Overlay is stored, or text in an open box would be missing from the row.
    ApplyTextBox();
    if (!Modified)
        return;
    // A table object of its own does the searching and editing, so the current record of the
    // shared Images table is not moved.
    TTable images;
    CloneTableSettings(images, *PracticeData().Images);
    images.SetIndexName(QStringLiteral("KEY"));
    images.Open();
    // Deleted on another workstation meanwhile: there is nothing left to annotate.
    if (!images.FindKey({PatientCode.trimmed(), Sequence.trimmed().toLongLong()}))
        return;
    images.Edit();
    images.FieldByName(QStringLiteral("OVERLAY")).SetValue(SaveImageOverlay(Overlay));
    images.Post();
    // Reached only after Post has returned. If Edit or Post throws, the flag stays set and a later
    // close tries to save again.
    Modified = false;
}

void TZoomImageForm::Print()
{
    TCustomPrintForm *print = OpenCustomPrint(QStringLiteral("IMAGE"));
    if (!print)
        return;
    // Only the patient code and the sequence are handed over, not the picture on screen.
    print->EditData[0]->setText(PatientCode.trimmed());
    print->EditData[1]->setText(Sequence.trimmed());
}

void TZoomImageForm::closeEvent(QCloseEvent *event)
{
    const bool ask = !m_closeWithoutAsking;
    // Cleared at once, so that if this close is called off, a later one by the window frame asks
    // again.
    m_closeWithoutAsking = false;
    ApplyTextBox();
    try {
        if (ask && Modified) {
            switch (TranslatedMessageDlg(
                QStringLiteral("Would you like to save your changes to this image?"),
                mtConfirmation, mbYes | mbNo | mbCancel)) {
            case mrYes:
                SaveOverlay();
                break;
            case mrNo:
                break;
            default:
                // Any answer but yes or no keeps the window open with its changes.
                event->ignore();
                return;
            }
        } else {
            SaveOverlay();
        }
    } catch (const ERecordLocked &error) {
        // Another user holds the row: the window stays open, so the annotations are not lost and
        // the save can be repeated.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        event->ignore();
        return;
    }
    HideMDIChild(this, event);
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
    // The window is still inside its own close handler, so its release is queued until control is
    // back in the event loop. With this as context, Qt drops the call if the window is destroyed
    // earlier.
    QMetaObject::invokeMethod(
        this, [this] { DiscardWindow(this); }, Qt::QueuedConnection);
}
