// The preview window side of the report form: page display, zoom, paging keys, printing
// from the stored pages and the text file.

#include "reports/reportform.h"

#include "data/engine/decimal.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/windowplacement.h"
#include "reports/eclaimmessageform.h"
#include "reports/pagetables.h"
#include "reports/printcontroller.h"
#include "reports/reportprocessform.h"
#include "reports/statementmail.h"
#include "reports/textfilewriter.h"
#include "shell/standingforms.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>

namespace {

double FloatingField(TTable &table, const char *name)
{
    const QVariant value = table.FieldByName(QLatin1String(name)).Value();
    if (value.userType() == qMetaTypeId<TDecimal>())
        return value.value<TDecimal>().ToDouble();
    return value.toDouble();
}

} // namespace

void TReportForm::BuildPreviewControls()
{
    // The scroll box doubles as the mark that the controls exist, so a second call adds no second
    // set.
    if (m_scrollBox)
        return;
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    m_scrollBox->setWidgetResizable(false);
    m_imageHost = new QWidget;
    m_pageImage = new QLabel(m_imageHost);
    m_pageImage->setObjectName(QStringLiteral("Image1"));
    m_scrollBox->setWidget(m_imageHost);

    const auto speedButton = [this](const char *name, const char *hint, void (TReportForm::*slot)()) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(QLatin1String(hint));
        // The paging buttons never take the keyboard focus, so a click on one leaves it where it
        // was.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, slot);
        return button;
    };
    m_firstButton = speedButton("SpeedButtonFirst", "First Page (Ctrl+Home)", &TReportForm::FirstPage);
    m_firstButton->setArrowType(Qt::UpArrow);
    m_previousButton = speedButton("SpeedButtonPrior", "Previous Page (Ctrl+Page Up)",
                                   &TReportForm::PreviousPage);
    m_previousButton->setArrowType(Qt::LeftArrow);
    m_nextButton = speedButton("SpeedButtonNext", "Next Page (Ctrl+Page Down)",
                               &TReportForm::NextPage);
    m_nextButton->setArrowType(Qt::RightArrow);
    m_lastButton = speedButton("SpeedButtonLast", "Last Page (Ctrl+End)", &TReportForm::LastPage);
    m_lastButton->setArrowType(Qt::DownArrow);

    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_zoomInButton = button("BitBtnZoomIn", "Zoom &In");
    m_zoomOutButton = button("BitBtnZoomOut", "Zoom &Out");
    m_printButton = button("BitBtnPrint", "&Print");
    m_closeButton = button("BitBtnClose", "&Close");
    m_pdfButton = button("BitBtnPDF", "P&DF...");
    m_emailButton = button("BitBtnEmail", "&Email...");
    m_faxButton = button("BitBtnFax", "E-&Fax...");
    m_emailStatementsButton = button("BitBtnEmailStatements", "Email Statements...");
    // Hidden until FormSetup finds that this is a statement run with a mail host.
    m_emailStatementsButton->hide();
    connect(m_zoomInButton, &QPushButton::clicked, this, &TReportForm::ZoomIn);
    connect(m_zoomOutButton, &QPushButton::clicked, this, &TReportForm::ZoomOut);
    connect(m_printButton, &QPushButton::clicked, this, &TReportForm::PrintClick);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_pdfButton, &QPushButton::clicked, this,
            [this] { OutputDocument(TOutputMode::Pdf); });
    connect(m_emailButton, &QPushButton::clicked, this,
            [this] { OutputDocument(TOutputMode::Email); });
    connect(m_faxButton, &QPushButton::clicked, this,
            [this] { OutputDocument(TOutputMode::Fax); });
    connect(m_emailStatementsButton, &QPushButton::clicked, this, &TReportForm::EmailStatements);

    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("LabelPage"));
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));

    // The window sees its keys before the controls do.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

void TReportForm::SetPreviewControlsEnabled(bool enabled)
{
    // The Close button is not in the list, so the window can still be closed while the rest is
    // disabled. The null test lets the call come before the controls are built.
    for (QWidget *control :
         std::initializer_list<QWidget *>{m_scrollBox, m_firstButton, m_previousButton,
                                          m_nextButton, m_lastButton, m_zoomInButton,
                                          m_zoomOutButton, m_printButton, m_pdfButton,
                                          m_emailButton, m_faxButton, m_emailStatementsButton})
        if (control)
            control->setEnabled(enabled);
}

// The order matters: the controls must exist before they are laid out, and the window is shown
// last, when m_previewReady already lets showEvent place the focus.
void TReportForm::FormSetup()
{
    BuildPreviewControls();
    resize(900, 700);
    FitFormToScreen(this, nullptr, m_statusBar);
    // Statements can be mailed only in a statement run and with a mail host in the firm record; a
    // host of blanks counts as none.
    if (EStatementRun && FileForm)
        m_emailStatementsButton->setVisible(
            !FileForm->Firm->FieldByName(QStringLiteral("EMAIL_HOST")).AsString().trimmed().isEmpty());
    LayoutPreview();
    m_previewReady = true;
    SetPreviewZoom(0);
    Preview = true;
    NoPrinterDialog = false;
    TextFileMode = false;
    ReplaceTextFile = false;
    TrimTextLines = false;
    FormFeedPerPage = false;
    ShowMDIChild(this);
}

void TReportForm::LayoutPreview()
{
    // Resize events can arrive before BuildPreviewControls has run.
    if (!m_scrollBox)
        return;
    const int buttonHeight = m_closeButton->sizeHint().height();
    const int statusHeight = m_statusBar->sizeHint().height();
    const int margin = 4;
    // One and a half button heights are kept for the button row. With a height of 700, a status
    // bar of 20 and buttons of 24, the box gets 700 - 2 - 20 - 36 = 642, the buttons start at 2 +
    // 642 + 6 = 650 and end at 674, and the status bar starts at 680. The floor of 50 keeps a tiny
    // window from giving a negative size.
    const int boxHeight = qMax(50, height() - 2 - statusHeight - buttonHeight * 3 / 2);
    m_scrollBox->setGeometry(margin, 2, qMax(50, width() - 2 * margin), boxHeight);
    int x = margin;
    const int y = 2 + boxHeight + buttonHeight / 4;
    for (QToolButton *b : {m_firstButton, m_previousButton, m_nextButton, m_lastButton}) {
        b->setGeometry(x, y, buttonHeight, buttonHeight);
        x += buttonHeight + 2;
    }
    for (QPushButton *b : {m_zoomInButton, m_zoomOutButton, m_printButton, m_closeButton,
                           m_pdfButton, m_emailButton, m_faxButton}) {
        const int w = b->sizeHint().width();
        b->setGeometry(x + 4, y, w, buttonHeight);
        x += w + 6;
    }
    const int statementsWidth = m_emailStatementsButton->sizeHint().width();
    m_emailStatementsButton->setGeometry(width() - margin - statementsWidth, y, statementsWidth,
                                         buttonHeight);
    m_pageLabel->adjustSize();
    // The label is placed by its right edge, so its width must be fitted to the text first. It
    // moves left when the statements button occupies the corner.
    m_pageLabel->move(width() - 10 - m_pageLabel->width()
                          - (m_emailStatementsButton->isVisible() ? statementsWidth + 8 : 0),
                      y + (buttonHeight - m_pageLabel->height()) / 2);
    m_statusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);
}

void TReportForm::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    LayoutPreview();
}

void TReportForm::showEvent(QShowEvent *event)
{
    TMdiChildForm::showEvent(event);
    // Until FormSetup has built the controls there is nothing to focus.
    if (!m_previewReady)
        return;
    m_closeButton->setFocus();
    // A disabled button cannot hold the focus, so Zoom Out takes it when Zoom In is at its limit.
    if (m_zoomInButton->isEnabled())
        m_zoomInButton->setFocus();
    else
        m_zoomOutButton->setFocus();
}

// Tells whether the page at actual size fills the box across. That decides the order of the zoom
// steps: a page 8.5 inches wide at 96 dots per inch is 816 pixels, wide in a box of 800 but not in
// one of 900.
bool TReportForm::ActualSizeIsWide() const
{
    const int clientWidth = m_scrollBox->width() - m_scrollBox->frameWidth() * 2;
    return qRound(ScreenPixelsPerInch() * PageWidth) >= clientWidth;
}

// Sets the geometry and scale for one of three views: 1 shows the whole page, 2 fits the page
// width, and other values show actual size. It draws nothing, so the caller follows it with
// ShowPreviewPage, which paints at the m_pageSize and scale left here.
void TReportForm::SetPreviewZoom(int mode)
{
    if (!m_scrollBox)
        return;
    LayoutPreview();
    const int s = ScreenPixelsPerInch();
    m_scrollBox->horizontalScrollBar()->setValue(0);
    m_scrollBox->verticalScrollBar()->setValue(0);
    // The client size of the scroll box without its scroll bars.
    const int frame = m_scrollBox->frameWidth() * 2;
    // Taken from the outer size, not the viewport, because the viewport shrinks when a scroll bar
    // is showing and the result would then depend on the previous zoom.
    const int w = m_scrollBox->width() - frame;
    const int h = m_scrollBox->height() - frame;
    int imageWidth = 0;
    int imageHeight = 0;
    int left = 4;
    const int top = 4;
    Qt::ScrollBarPolicy horizontal = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded;
    // The height leads and the width follows from the page's shape. For h = 650 and a page of 8.5
    // by 11 inches the image is 642 high and 642 * 8.5 / 11 = 496 wide, at about 58 dots per inch.
    if (mode == 1) {
        vertical = Qt::ScrollBarAlwaysOff;
        imageHeight = h - 8;
        imageWidth = qRound(imageHeight * PageWidth / PageHeight);
        PreviewPixelsPerInch = NearInt(imageHeight / PageHeight);
    } else if (mode == 2) {
        horizontal = Qt::ScrollBarAlwaysOff;
        imageWidth = w - 8;
        imageHeight = qRound(imageWidth * PageHeight / PageWidth);
        PreviewPixelsPerInch = NearInt(imageHeight / PageHeight);
    } else {
        imageWidth = qRound(s * PageWidth);
        imageHeight = qRound(s * PageHeight);
        PreviewPixelsPerInch = s;
    }
    // A page narrower than the box is centred and needs no horizontal bar; a wider one starts at
    // the left margin. Page width already fills the box, so it skips this.
    if (mode != 2) {
        if (imageWidth < w) {
            left = (w - imageWidth) / 2;
            horizontal = Qt::ScrollBarAlwaysOff;
        } else {
            left = 4;
        }
    }
    // Whole page has turned its vertical bar off above; the other two show one only when the image
    // is at least as high as the box.
    if (mode != 1)
        vertical = imageHeight >= h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    m_scrollBox->setHorizontalScrollBarPolicy(horizontal);
    m_scrollBox->setVerticalScrollBarPolicy(vertical);
    m_pageImage->setGeometry(left, top, imageWidth, imageHeight);
    // The scrolled area: the page and its margin; whole page never scrolls down, page
    // width never across.
    m_imageHost->resize(mode == 2 ? w : qMax(w, left + imageWidth + 4),
                        mode == 1 ? h : top + imageHeight + 4);
    // Fonts shrink or grow with the page: 58 dots on a 96 dot screen gives about 0.6 of FontScale.
    // The cast keeps the division from being done in integers.
    ActiveFontScale = double(PreviewPixelsPerInch) / s * FontScale;
    m_pageSize = QSize(imageWidth, imageHeight);

    m_zoomInButton->setEnabled(true);
    m_zoomOutButton->setEnabled(true);
    // The button at the end of the zoom order is disabled. The largest view is actual size for a
    // wide page and page width for a narrow one; whole page is the smallest in both cases.
    if (ActualSizeIsWide()) {
        if (mode == 0)
            m_zoomInButton->setEnabled(false);
        if (mode == 1)
            m_zoomOutButton->setEnabled(false);
    } else {
        if (mode == 2)
            m_zoomInButton->setEnabled(false);
        if (mode == 1)
            m_zoomOutButton->setEnabled(false);
    }
    ZoomMode = mode;
}

// Steps to the next larger view. A wide page goes 1, 2, 0 and a narrow one 1, 0, 2; at the last
// step the mode stays as it is.
void TReportForm::ZoomIn()
{
    const bool wide = ActualSizeIsWide();
    const int next = wide ? (ZoomMode == 1 ? 2 : 0) : (ZoomMode == 1 ? 0 : 2);
    SetPreviewZoom(next);
    ShowPreviewPage();
}

// Walks the order of ZoomIn backwards: 0, 2, 1 for a wide page and 2, 0, 1 for a narrow one.
void TReportForm::ZoomOut()
{
    const bool wide = ActualSizeIsWide();
    const int next = wide ? (ZoomMode == 0 ? 2 : 1) : (ZoomMode == 2 ? 0 : 1);
    SetPreviewZoom(next);
    ShowPreviewPage();
}

// Draws the record the page table's cursor is on, for both the preview and the printer. It never
// moves the cursor; the loops in ShowPreviewPage and PrintPages do that and deal with the page end
// marks themselves.
void TReportForm::ReplayItem(bool printing)
{
    TTable &table = *m_pageTable;
    const auto integer = [&table](const char *name) {
        return int(table.FieldByName(QLatin1String(name)).AsInteger());
    };
    switch (integer("CODE")) {
    case picLineEnd:
        NewLine();
        break;
    case picPicture: {
        const QByteArray bytes = table.FieldByName(QStringLiteral("PICTURE")).Value().toByteArray();
        QImage picture;
        // A missing or unreadable picture is skipped and the rest of the page is still drawn.
        if (bytes.isEmpty() || !picture.loadFromData(bytes))
            break;
        double col = FloatingField(table, "PIX_COL");
        double row = FloatingField(table, "PIX_ROW");
        double width = FloatingField(table, "PIX_WIDTH");
        // On a device the stored fractions are cut off, so a column of 12.7 prints at 12; the
        // preview keeps them.
        if (printing) {
            col = int(col);
            row = int(row);
            width = int(width);
        }
        PrintPicture(picture, col, row, width);
        break;
    }
    case picBox:
        PrintBox(integer("COL"), integer("ROW"), integer("WIDTH"), integer("HEIGHT"),
                 integer("STYLE"), TColor(integer("PRN_COLOR")), TColor(integer("PRE_COLOR")));
        break;
    case picRichText:
        PrintRichText(table.FieldByName(QStringLiteral("TEXT")).AsString());
        break;
    // The mark is not part of the page's look. Without this case it would fall into the default
    // and be printed as text.
    case picEmailMark:
        break;
    // Any code not named above is a text item.
    default:
        PrintText(integer("TYPE"), integer("COL"), integer("ROW"), integer("WIDTH"),
                  table.FieldByName(QStringLiteral("TEXT")).AsString(), integer("JUSTIFY"),
                  integer("FONT"), false);
        break;
    }
}

// Paints the stored items of Page into a new image and hands it to the label. SetPreviewZoom must
// have run before, since the image size and scale come from it.
void TReportForm::ShowPreviewPage()
{
    FlushItems();
    if (!m_pageTable || !m_pageTable->Active() || !m_scrollBox)
        return;
    HorizontalOffset = 0;
    m_pageLabel->setText(TranslateText(QStringLiteral("Page"))
                         + QStringLiteral(": %1 of %2").arg(Page).arg(PageCount));
    m_pageLabel->adjustSize();
    // The new text can change the label's width, and the label is aligned by its right edge.
    LayoutPreview();

    // A page image is megabytes: it is made once a page, and its pixmap takes it over
    // rather than copying it.
    QImage image(m_pageSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The painter is a local, so the pointer to it has to be cleared before this method returns.
    m_previewPainter = &painter;
    m_previewDrawing = true;
    SetPageMetrics();
    // The Up and Down keys scroll by this same step.
    m_scrollBox->verticalScrollBar()->setSingleStep(DefaultLineHeight);
    Row = 0;
    LineFontSize = 0;

    TTable &table = *m_pageTable;
    // Looks for the first record of the page. If the page has none, the display falls back to the
    // start of the table.
    table.FindNearest({qint64(Page)});
    if (table.Eof() || table.FieldByName(QStringLiteral("PAGE")).AsInteger() != Page)
        table.First();
    for (; !table.Eof(); table.Next()) {
        // The end mark stops the loop, so just one page is drawn.
        if (table.FieldByName(QStringLiteral("CODE")).AsInteger() == picPageEnd)
            break;
        ReplayItem(false);
    }

    m_previewDrawing = false;
    m_previewPainter = nullptr;
    // The painter must let go of the image before the image is moved away.
    painter.end();
    m_pageImage->setPixmap(QPixmap::fromImage(std::move(image)));
    m_pageImage->update();
}

void TReportForm::ScrollToTop()
{
    m_scrollBox->verticalScrollBar()->setValue(0);
}

void TReportForm::FirstPage()
{
    Page = 1;
    ScrollToTop();
    ShowPreviewPage();
}

void TReportForm::PreviousPage()
{
    // On the first page the number stays, but the page is still scrolled to its top and redrawn.
    if (Page > 1)
        --Page;
    ScrollToTop();
    ShowPreviewPage();
}

void TReportForm::NextPage()
{
    if (Page < PageCount)
        ++Page;
    ScrollToTop();
    ShowPreviewPage();
}

void TReportForm::LastPage()
{
    Page = PageCount;
    ScrollToTop();
    ShowPreviewPage();
}

// Returns true when the key was used up. Both keyPressEvent and eventFilter go by that to decide
// whether the key travels on.
bool TReportForm::HandlePreviewKey(QKeyEvent *event)
{
    // During a mail run the page must not be changed from the keyboard, so the keys are left to
    // the ordinary handling.
    if (!m_previewReady || m_mailRun)
        return false;
    QScrollBar *bar = m_scrollBox->verticalScrollBar();
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const int boxHeight = m_scrollBox->viewport()->height();
    switch (event->key()) {
    case Qt::Key_Home:
        // Plain Home and End are left to the control that has the focus.
        if (!control)
            return false;
        FirstPage();
        return true;
    case Qt::Key_End:
        if (!control)
            return false;
        LastPage();
        return true;
    case Qt::Key_PageUp:
        if (control) {
            PreviousPage();
        } else if (bar->value() > 0) {
            bar->setValue(qMax(0, bar->value() - boxHeight));
        } else if (Page > 1) {
            --Page;
            ShowPreviewPage();
            bar->setValue(bar->maximum());
        }
        return true;
    case Qt::Key_PageDown: {
        if (control) {
            NextPage();
            return true;
        }
        // The last 10 pixels do not count as unread. A page of 1056 pixels ends at 1059, which
        // gives 1049. In a view of 600 the first press scrolls to the maximum, 1064 - 600 = 464,
        // and the second finds 1049 below 464 + 600 and goes to the next page.
        const int imageBottom = m_pageImage->geometry().bottom() - 10;
        if (imageBottom > bar->value() + boxHeight && bar->value() < bar->maximum())
            bar->setValue(qMin(bar->maximum(), bar->value() + boxHeight));
        else if (Page < PageCount)
            NextPage();
        // The key is used up even at the end of the last page, where nothing moves.
        return true;
    }
    case Qt::Key_Up:
        // The bar keeps the value within its range, so no check is needed at the top or bottom.
        bar->setValue(bar->value() - bar->singleStep());
        return true;
    case Qt::Key_Down:
        bar->setValue(bar->value() + bar->singleStep());
        return true;
    default:
        return false;
    }
}

void TReportForm::keyPressEvent(QKeyEvent *event)
{
    if (HandlePreviewKey(event))
        return;
    TMdiChildForm::keyPressEvent(event);
}

bool TReportForm::eventFilter(QObject *watched, QEvent *event)
{
    // The type test comes first because only a key press may be cast to QKeyEvent.
    if (event->type() == QEvent::KeyPress && HandlePreviewKey(static_cast<QKeyEvent *>(event)))
        return true;
    return TMdiChildForm::eventFilter(watched, event);
}

// Prints from the stored pages, then rebuilds the view. The printing scale overwrites the
// preview's scale and page, so these are noted first and put back on both ways out.
void TReportForm::PrintClick()
{
    const int zoom = ZoomMode;
    const int shown = Page;
    const int pages = PageCount;
    Page = 1;
    ActiveFontScale = FontScale;
    PreviewPixelsPerInch = ScreenPixelsPerInch();
    // Cleared so that the outcome of an earlier print is not taken for this one's.
    LastPrint = TPrintOutcome::None;
    PrintError.clear();
    if (!Controller->Setup(*this)) {
        LastPrint = TPrintOutcome::Cancelled;
        Page = shown;
        PageCount = pages;
        SetPreviewZoom(zoom);
        ShowPreviewPage();
        return;
    }
    PrintPages(Controller->FromPage, Controller->ToPage);
    PageCount = pages;
    Page = shown;
    // Works out the preview's scale and font size again, which were set to full size for printing.
    SetPreviewZoom(zoom);
    ShowPreviewPage();
}

// Replays a range of stored pages on Controller, whichever device that is: PrintClick uses the
// printer and OutputDocument the PDF one. A fromPage below 2 means from the start, and a toPage of
// 0 or less means no upper limit.
bool TReportForm::PrintPages(int fromPage, int toPage)
{
    FlushItems();
    if (!m_pageTable || !m_pageTable->Active())
        return false;
    const int pages = PageCount;
    const int oldPage = Page;
    TPrintController &device = *Controller;
    if (!BeginDeviceDoc())
        return false;
    // Stays set until the document is closed, so code called from the replay can tell it from
    // other output.
    m_printReplay = true;
    HorizontalOffset = 0; // the stored columns hold it already
    SetPageMetrics();
    Row = 0;
    LineFontSize = 0;

    TTable &table = *m_pageTable;
    bool print = true;
    int firstPage = 1;
    if (fromPage < 2) {
        table.First();
        if (!table.Eof())
            firstPage = int(table.FieldByName(QStringLiteral("PAGE")).AsInteger());
    } else {
        table.FindNearest({qint64(fromPage)});
        const int page = table.Eof() ? -1 : int(table.FieldByName(QStringLiteral("PAGE")).AsInteger());
        // A page that is not stored, or a range that runs backwards such as 5 to 3, prints
        // nothing. The document already begun is still closed below.
        if (page != fromPage || (toPage > 1 && toPage < page))
            print = false;
        firstPage = page;
    }
    // When printing from the start, a page end mark in the very first record must not end a page
    // that has nothing on it.
    bool veryFirst = fromPage < 2;
    for (; print && !table.Eof(); table.Next()) {
        const int page = int(table.FieldByName(QStringLiteral("PAGE")).AsInteger());
        if (toPage > 0 && page > toPage)
            break;
        const int code = int(table.FieldByName(QStringLiteral("CODE")).AsInteger());
        // A page is opened by its first item and not by an end mark, so a mark at the end of the
        // table brings out no blank sheet.
        if (!device.PageStarted() && code != picPageEnd)
            device.StartPage();
        if (code == picPageEnd) {
            // The last wanted page leaves the loop without EndPage, because the code after the
            // loop closes it. For pages 2 to 4 the marks of 2 and 3 call EndPage and the mark of 4
            // breaks.
            if (PageCount == firstPage || (toPage > 0 && page == toPage))
                break;
            if (!veryFirst)
                EndPage();
        } else {
            ReplayItem(true);
        }
        veryFirst = false;
    }
    // Finishes the last page. No footer is added when Row is still 0 or already stands at
    // BottomLimit.
    if (Row > 0 && Row != BottomLimit)
        PrintFooter();
    if (device.PageStarted())
        device.EndPage();
    if (device.IsPrinting())
        EndDeviceDoc();
    m_printReplay = false;
    // The preview gets its own count and page back, whatever the replay did to them.
    PageCount = pages;
    Page = oldPage;
    // The result rests on the outcome recorded in LastPrint, not on how far the loop came.
    return LastPrint == TPrintOutcome::Printed;
}

// Copies the form's text settings into the writer and lets it work through the page table, which
// must exist by now.
void TReportForm::WriteTextFile()
{
    FlushItems();
    TTextFileSettings settings;
    settings.FileName = TextFileName;
    settings.CharsPerInch = CharsPerInch;
    settings.TextColumnOffset = TextColumnOffset;
    settings.FormFeedPerPage = FormFeedPerPage;
    settings.ReplaceTextFile = ReplaceTextFile;
    settings.TrimTextLines = TrimTextLines;
    settings.LineEnd = TextLineEnd;
    settings.ColumnWidths.assign(ColumnWidth.begin(), ColumnWidth.end());
    // Passed in so that the writer can have the user decide about an existing file. Closing the
    // box without a choice counts as Stop.
    TTextFileWriter writer(settings, [] {
        TEClaimMessageForm box;
        switch (ExecModalDialog(box)) {
        case TEClaimMessageForm::AddToResult:
            return TExistingFileChoice::AddTo;
        case TEClaimMessageForm::ReplaceResult:
            return TExistingFileChoice::Replace;
        default:
            return TExistingFileChoice::Stop;
        }
    });
    writer.Write(*m_pageTable);
}

void TReportForm::closeEvent(QCloseEvent *event)
{
    // The device and the statement's file are the mail run's until the statement on its way
    // is answered: the run stops there, and the window closes after it.
    if (m_mailRun) {
        // The close is refused for now; CloseAfter records that it was asked for, and the cancel
        // flag is what stops the run.
        event->ignore();
        m_mailRun->CloseAfter = true;
        m_mailRun->Progress->Cancelled = true;
        return;
    }
    event->accept();
    ReleasePageTable();
    // From here on HandlePreviewKey and showEvent turn away events that still reach the window.
    m_previewReady = false;
    Release();
}
