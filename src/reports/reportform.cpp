/*
 * Runs a report from its first line to its last and sends the output to a printer, a preview or a
 * text file. Producers call StartReport, add headings, then print text, boxes and pictures and
 * finish with EndReport. In a preview or file run the items are stored as rows of a page table and
 * drawn or written from there later; in a printer run they are drawn at once. Both ways share the
 * same Print methods, the current Row and the page break in PrintText, with positions held in
 * points of 1/72 inch and turned into pixels only when drawn.
 */
#include "reports/reportform.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/textroutines.h"
#include "reports/pagetables.h"
#include "reports/printcontroller.h"
#include "reports/statementmail.h"
#include "reports/textfilewriter.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QHash>
#include <QGuiApplication>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

#include <cmath>

// The form whose FormCreate ran last. It becomes null when that form is destroyed, even if an
// older one is still alive.
TReportForm *ReportForm = nullptr;

// Page geometry goes through this one rounding, so that equal sizes give equal pixels: 2.5 gives 2
// and 3.5 gives 4.
int NearInt(double value)
{
    return int(std::nearbyint(value)); // the default rounding mode: halves to even
}

int ScreenPixelsPerInch()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qMax(1, qRound(screen->logicalDotsPerInchY())) : 96;
}

namespace {

// Dates in the report's own English words, whatever the machine's language.
QString EnglishDate(const QDate &date, const QString &format)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, format);
}

// PNG keeps the picture without loss, so what is later drawn from the page table matches what the
// producer passed in.
QByteArray EncodePicture(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QVariant Floating(double value)
{
    return QVariant::fromValue(TDecimal::FromDouble(value, 4));
}

// The caption of the window the user started a run from: the window holding the focus, or
// the one that holds that, up to the first with a caption; not the report form itself.
QString StartingWindowCaption(const QWidget *report)
{
    QWidget *widget = QApplication::focusWidget();
    if (!widget)
        widget = QApplication::activeModalWidget();
    for (; widget; widget = widget->parentWidget()) {
        // A run started from inside the report form itself has no starting window, so the caption
        // stays empty.
        if (widget == report)
            return {};
        if ((widget->isWindow() || qobject_cast<TMdiChildForm *>(widget))
            && !widget->windowTitle().trimmed().isEmpty())
            return widget->windowTitle().trimmed();
    }
    return {};
}

} // namespace

TReportForm::TReportForm(QWidget *parent)
    : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("ReportForm"));
    setWindowTitle(QStringLiteral("Report Form"));
}

TReportForm::~TReportForm()
{
    ReleasePageTable();
    // A newer form may have taken over the global pointer; it must then be left alone.
    if (ReportForm == this)
        ReportForm = nullptr;
}

void TReportForm::FormCreate()
{
    EStatementRun = false;
    // Direct printing and file runs never show the form; only a preview brings it up.
    HideMDIChild(this);
    m_previewDrawing = false;
    InitReport();
    ReportForm = this;
}

// The printer object is made at its first use and kept, so settings chosen in the setup dialog
// last for later runs of this form. The form owns it.
QPrinter *TReportForm::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

// Puts the layout back to its defaults: a page of 8.5 by 11 inches with margins of one inch.
// Preview, TextFileMode, NoPrinterDialog and the font slots are not touched, and the headings are
// cleared by StartReport instead.
void TReportForm::InitReport()
{
    // The controller comes first because SetMargins below ends in SetPageMetrics, which may ask it
    // for the device's measures.
    Controller = std::make_unique<TWinPrintController>(*this);
    AutoEmail = false;
    FooterText1.clear();
    FooterText2.clear();
    FooterRule = false;
    UpperCaseText = false;
    PrintLogo = false;
    CallerFlag = false;
    TextFilters.clear();
    HeadingCallback = nullptr;
    PageHeight = 11;
    PageWidth = 8.5;
    PreviewPixelsPerInch = ScreenPixelsPerInch();
    LineSpacing = 1.2;
    FixedLineHeight = 0;
    Page = 0;
    ClientPage = 0;
    PageCount = 1;
    SetMargins(1, 1, 1, 1);
    SetOffsets(0, 0);
    FontScale = 1.0;
    ActiveFontScale = FontScale;
    LineFontSize = 0;
    TextColumnOffset = 0;
    CharsPerInch = 10;
    SetPageMetrics();
}

void TReportForm::SetMargins(double left, double top, double right, double bottom)
{
    LeftMargin = left;
    TopMargin = top;
    RightMargin = right;
    BottomMargin = bottom;
    SetPageMetrics();
}

void TReportForm::SetOffsets(double horizontalOffset, double headingRow)
{
    HorizontalOffset = horizontalOffset;
    HeadingRow = headingRow;
}

// Works out the printable area in points from the page size and margins, either the page settings
// or the device's own paper. It also moves Row to the bottom, so calling it in the middle of a
// page makes the next text start a new one.
void TReportForm::SetPageMetrics()
{
    const auto pageSizeRule = [this] {
        PixelsPerInchX = PixelsPerInchY = PreviewPixelsPerInch;
        TopOrigin = NearInt(TopMargin * 72);
        // With the default page the top origin is 72 and the bottom limit 792 - 72 = 720. Rows
        // count from the top origin, so 720 - 72 = 648 points are left for them.
        BottomLimit = NearInt(PageHeight * 72) - NearInt(BottomMargin * 72);
        LeftOrigin = NearInt(LeftMargin * 72);
        RightLimit = NearInt(PageWidth * 72) - NearInt(RightMargin * 72);
    };
    if (TextFileMode && Storing()) {
        pageSizeRule();
        DefaultLineHeight = 12;
    } else if (!DrawingOnDevice()) {
        pageSizeRule();
        DefaultLineHeight = 9;
    } else {
        TPrintController &device = *Controller;
        // The resolutions are divisors below, so they must not be 0.
        PixelsPerInchX = qMax(1, device.GetPixelsPerInchX());
        PixelsPerInchY = qMax(1, device.GetPixelsPerInchY());
        const int offsetX = NearInt(device.GetOffsetX() * 72.0 / PixelsPerInchX);
        const int offsetY = NearInt(device.GetOffsetY() * 72.0 / PixelsPerInchY);
        // Device coordinates start at the device's offset and margins at the paper's edge, so the
        // offset is taken off. An offset of 150 pixels at 600 dpi is 18 points: the top origin
        // becomes 54 and the bottom limit 792 + 54 - 72 - 72 = 702, which again leaves 648 points.
        TopOrigin = NearInt(TopMargin * 72) - offsetY;
        BottomLimit = NearInt(device.GetPhysicalHeight() * 72.0 / PixelsPerInchY) + TopOrigin
                      - NearInt(BottomMargin * 72) - NearInt(TopMargin * 72);
        LeftOrigin = NearInt(LeftMargin * 72) - offsetX;
        RightLimit = NearInt(device.GetPhysicalWidth() * 72.0 / PixelsPerInchX) - offsetX
                     - NearInt(RightMargin * 72);
        DefaultLineHeight = 9;
    }
    // A full page makes the first PrintText break, and that break prints the heading of page 1.
    Row = BottomLimit;
    LineFontSize = 0;
}

// The preview painter is tested first, so a preview page can be drawn whatever the state of the
// controller. None means there is nowhere to draw now, as when items are only being stored.
TReportForm::TSurface TReportForm::Surface() const
{
    if (m_previewDrawing && m_previewPainter)
        return TSurface::PreviewImage;
    if (DrawingOnDevice() && Controller && Controller->IsPrinting())
        return TSurface::Device;
    return TSurface::None;
}

// Gives null when there is no surface or the device's painter is not active; callers must test it
// before drawing.
QPainter *TReportForm::Canvas()
{
    switch (Surface()) {
    case TSurface::PreviewImage:
        return m_previewPainter;
    case TSurface::Device: {
        QPainter *painter = Controller->GetCanvas();
        return painter && painter->isActive() ? painter : nullptr;
    }
    case TSurface::None:
        break;
    }
    return nullptr;
}

int TReportForm::SurfaceDpi() const
{
    // Font sizes on the preview image are in screen points: the zoom is in ActiveFontScale.
    return Surface() == TSurface::PreviewImage ? ScreenPixelsPerInch() : PixelsPerInchY;
}

QFont TReportForm::SlotFont(int slot)
{
    slot = qBound(0, slot, FontSlots - 1);
    QFont font(FontName[slot].isEmpty() ? QStringLiteral("Arial") : FontName[slot]);
    const int points = NearInt(FontSize[slot] * ActiveFontScale);
    // The size is rounded to whole points first and then to pixels: 10 points at 600 dpi give 83
    // pixels. setPixelSize needs a value above 0.
    font.setPixelSize(qMax(1, NearInt(points * SurfaceDpi() / 72.0)));
    font.setBold(FontStyle[slot].testFlag(fsBold));
    font.setItalic(FontStyle[slot].testFlag(fsItalic));
    font.setUnderline(FontStyle[slot].testFlag(fsUnderline));
    font.setStrikeOut(FontStyle[slot].testFlag(fsStrikeOut));
    return font;
}

int TReportForm::DeviceX(double col) const
{
    // The origin and the column are rounded apart, so all items keep the same left edge in pixels
    // as the column cells in PrintText, which round the origin the same way.
    return NearInt(LeftOrigin * PixelsPerInchX / 72.0) + NearInt(col * PixelsPerInchX / 72.0);
}

int TReportForm::DeviceY(double row) const
{
    return NearInt((TopOrigin + row) * PixelsPerInchY / 72.0);
}

void TReportForm::SelectFont(int font)
{
    font = qBound(0, font, FontSlots - 1);
    if (QPainter *painter = Canvas()) {
        painter->setFont(SlotFont(font));
        // Silver text is kept for the screen; on the printer it comes out black.
        TColor color = FontColor[font];
        if (Surface() == TSurface::Device && color == clSilver)
            color = clBlack;
        painter->setPen(ToQColor(color));
    }
    // The tallest font used on the line decides how far NewLine moves. This is kept up even
    // without a canvas, because stored runs need the same line heights.
    LineFontSize = qint16(qMax<int>(LineFontSize, FontSize[font]));
}

// Prepares the page table or the print job. It returns false only when the user cancels the
// printer dialog; a print job that fails to start still returns true. Headings must be added after
// this call, since it empties the list.
bool TReportForm::StartReport()
{
    // Read before the printer dialog opens, because the dialog would take the focus.
    m_startedFrom = StartingWindowCaption(this);
    Page = 0;
    HeadingCount = 0;
    ActiveFontScale = FontScale;
    LastPrint = TPrintOutcome::None;
    PrintError.clear();
    if (Preview) {
        if (!FileForm)
            throw EDatabaseError(QStringLiteral("No practice is open for the report"));
        if (!m_pageTable) {
            m_pageTable = std::make_unique<TTable>();
            FileForm->SetTableLocation(*m_pageTable);
        }
        // The table of an earlier run on this form goes first, and the item numbers start again at
        // 1.
        ReleasePageTable();
        CreatePageTable(*m_pageTable);
        m_nextItem = 0;
        m_itemsCounted = 0;
        m_pendingItems.clear();
        m_markPasswords.clear();
    } else {
        Controller->StartRun();
        // With NoPrinterDialog set no job is begun here; the first page break in PrintText begins
        // it.
        if (!Controller->IsPrinting() && !NoPrinterDialog) {
            if (!ShowPrinterSetup(*Printer())) {
                LastPrint = TPrintOutcome::Cancelled;
                return false;
            }
            // A failed start still runs the report, as before; its producer reads LastPrint.
            BeginDeviceDoc();
        }
    }
    // Only now is the printer chosen, and its resolution, offsets and paper size decide the
    // metrics.
    SetPageMetrics();
    return true;
}

// The returned reference points into Headings, and PrintHeading reads the entry again for each
// page, so a producer can change the text during the run.
QString &TReportForm::AddHeading(int type, int colOrPos, int width, const QString &text,
                                 int justify, int font)
{
    // The list is full at MaxHeadings: the last entry then takes the text.
    THeadingEntry &entry = Headings[qMin(HeadingCount, MaxHeadings - 1)];
    HeadingCount = qMin(HeadingCount + 1, MaxHeadings);
    entry = THeadingEntry{false, type, colOrPos, width, text, justify, font};
    return entry.Text;
}

void TReportForm::AddHeadingLine()
{
    // When the list is full a line break is dropped, whereas AddHeading overwrites the last entry.
    if (HeadingCount >= MaxHeadings)
        return;
    THeadingEntry lineBreak;
    lineBreak.LineBreak = true;
    Headings[HeadingCount++] = lineBreak;
}

// Queues one row for the page table. ITEM rises by one for each row and so records the order of
// output across batches; PAGE, CODE and ITEM replace entries of the same name in the given values.
void TReportForm::StoreItem(int code, const QVariantMap &values)
{
    QVariantMap item = values;
    item.insert(QStringLiteral("PAGE"), qint64(Page));
    item.insert(QStringLiteral("CODE"), qint64(code));
    item.insert(QStringLiteral("ITEM"), ++m_nextItem);
    m_pendingItems.append(item);
    if (m_pendingItems.size() >= 250)
        FlushItems();
}

void TReportForm::FlushItems()
{
    // Without an open table the items stay queued.
    if (m_pendingItems.isEmpty() || !m_pageTable || !m_pageTable->Active())
        return;
    // One short transaction per batch: other workstations wait for no longer than that.
    // The rows go in a few statements, not one each: on a server each is a round trip.
    TTable &table = *m_pageTable;
    QHash<QString, TField> fields; // each name looked up once a batch
    TTransaction transaction(*table.Database());
    for (const QVariantMap &item : std::as_const(m_pendingItems)) {
        table.Append();
        for (auto it = item.begin(); it != item.end(); ++it) {
            auto field = fields.constFind(it.key());
            if (field == fields.constEnd())
                field = fields.insert(it.key(), table.FieldByName(it.key()));
            field->SetValue(it.value());
        }
        table.PostBatched();
    }
    table.FlushBatch();
    transaction.Commit();
    // Cleared after the commit, so an exception on the way leaves the items queued.
    m_pendingItems.clear();
    // A run that reads its pages back while it writes (e-mailed statements) would otherwise
    // be planned against the table as first counted; counting again each time it doubles
    // keeps the cost to about twice one count of the finished table.
    if (m_nextItem >= 1000 && m_nextItem >= 2 * m_itemsCounted) {
        table.Database()->Driver().RefreshStatistics(table.SqlName());
        m_itemsCounted = m_nextItem;
    }
}

TTable *TReportForm::PageTable()
{
    // The queue is written first, so that a reader finds every item printed so far. The result is
    // null if no preview or file run has been started on this form.
    FlushItems();
    return m_pageTable.get();
}

// The centre of the form: prepares the text, breaks the page if it is full, then stores the item
// or draws it. Type 2 takes a position in points and a width; for other types colOrPos is a column
// number and the width comes from ColumnWidth. A row of 0 means the current one.
void TReportForm::PrintText(int type, int colOrPos, int row, int width, const QString &text,
                            int justify, int font, bool noBreak)
{
    QString value = text;
    if (UpperCaseText)
        value = value.toUpper();
    for (const QChar mode : TextFilters)
        value = FilterChars(value, mode.unicode());
    colOrPos += NearInt(HorizontalOffset * 72);
    if (row != 0)
        Row = row;
    SelectFont(font);

    // The cut applies to direct printing too, so paper and preview show the same text.
    value = value.left(PageTableTextLength);

    // Only a run that makes pages breaks them; replays keep the stored pages.
    const bool makesPages = Storing() || (!Preview && !noBreak);
    // With 648 points of room a 10 point font still fits at row 638, while at row 640 it would
    // reach 650 and goes to the next page. PrintHeading calls this method again, but by then Row
    // is back at the top.
    if (makesPages && Row + LineFontSize > BottomLimit - TopOrigin) {
        // A job that has already failed is not tried again for each item; the rest of the run then
        // draws nothing.
        if (!Preview && !Controller->IsPrinting() && LastPrint != TPrintOutcome::Failed)
            BeginDeviceDoc();
        // Before page 1 there is no page to finish.
        if (Page > 0)
            EndPage();
        PrintHeading();
        // The heading has left its own font on the painter and its own line height, so the item's
        // font is selected again.
        SelectFont(font);
    }
    // After the page break, so that the item that starts a page carries its number.
    if (value.compare(QLatin1String("[Page]"), Qt::CaseInsensitive) == 0)
        value = TranslateText(QStringLiteral("Page")) + u' ' + QString::number(Page);
    else if (value.compare(QLatin1String("[ClientPage]"), Qt::CaseInsensitive) == 0)
        value = TranslateText(QStringLiteral("Page")) + u' ' + QString::number(ClientPage);
    else if (value.compare(QLatin1String("[Date]"), Qt::CaseInsensitive) == 0)
        value = EnglishDate(Today(), QStringLiteral("dddd, MMMM d, yyyy"));

    // What is stored is the finished text, with page number and date already filled in, and the
    // row after any page break.
    if (Storing()) {
        StoreItem(picText, {{QStringLiteral("TYPE"), qint64(type)},
                            {QStringLiteral("COL"), qint64(colOrPos)},
                            {QStringLiteral("ROW"), qint64(Row)},
                            {QStringLiteral("WIDTH"), qint64(width)},
                            {QStringLiteral("FONT"), qint64(font)},
                            {QStringLiteral("TEXT"), value},
                            {QStringLiteral("JUSTIFY"), qint64(justify)}});
        return;
    }
    QPainter *painter = Canvas();
    if (!painter)
        return;

    // Measuring against the painter's device gives widths in that device's pixels.
    const QFontMetrics metrics(painter->font(), painter->device());
    int left = 0;
    int right = 0;
    bool clip = true;
    if (type == 2) {
        left = DeviceX(colOrPos);
        if (width > 0) {
            right = left + NearInt(width * PixelsPerInchX / 72.0);
        } else {
            // Without a width the box is as wide as the text, so nothing is cut off and justify
            // makes practically no difference.
            right = left + metrics.horizontalAdvance(value);
            clip = false;
        }
    } else {
        const int column = qBound(0, colOrPos, Columns - 1);
        left = NearInt(LeftOrigin * PixelsPerInchX / 72.0);
        // Each column is rounded by itself, so the right edge of one cell is exactly the left edge
        // of the next. Two columns of 50 points at 96 dpi take 67 pixels each, and the third
        // starts at 134 past the origin, not at the 133 that rounding their sum would give.
        for (int i = 0; i < column; ++i)
            left += NearInt(ColumnWidth[i] * PixelsPerInchX / 72.0);
        right = left + NearInt(ColumnWidth[column] * PixelsPerInchX / 72.0);
    }
    const int top = DeviceY(Row);
    const int height = metrics.height();
    const QRect rect(left, top, qMax(0, right - left), height);

    // Draws a line across the cell at a fraction of the text height. The pen is at least one pixel
    // wide, and save and restore keep the text pen for later items.
    const auto rule = [&](double at, const QColor &color, int penWidth) {
        painter->save();
        QPen pen(color);
        pen.setWidth(qMax(1, penWidth));
        painter->setPen(pen);
        const int y = top + NearInt(height * at);
        painter->drawLine(left, y, right, y);
        painter->restore();
    };
    // Three texts stand for rules instead of words: a thin silver line, a black line and a double
    // black line. At 600 dpi the silver one is 4 pixels thick and the black ones 9.
    if (value == u"\\.") {
        rule(0.5, ToQColor(clSilver), NearInt(PixelsPerInchY / 150.0));
        return;
    }
    if (value == u"\\-") {
        rule(0.5, Qt::black, NearInt(PixelsPerInchY / 64.0));
        return;
    }
    if (value == u"\\=") {
        rule(0.2, Qt::black, NearInt(PixelsPerInchY / 64.0));
        rule(0.5, Qt::black, NearInt(PixelsPerInchY / 64.0));
        return;
    }
    const int alignment = (justify == 1 ? Qt::AlignHCenter
                           : justify == 2 ? Qt::AlignRight
                                          : Qt::AlignLeft)
                          | Qt::AlignTop | Qt::TextSingleLine;
    painter->save();
    painter->setBackgroundMode(Qt::TransparentMode);
    // The clip cuts long text at the cell's edge, so it cannot run into the next column.
    if (clip)
        painter->setClipRect(rect);
    painter->drawText(clip ? rect : rect.adjusted(0, 0, 1, 0), alignment | Qt::TextDontClip,
                      value);
    painter->restore();
}

void TReportForm::PrintColumn(int column, const QString &text, int justify, int font)
{
    PrintText(1, column, Row, 0, text, justify, font, false);
}

void TReportForm::PrintAt(int position, int width, const QString &text, int justify, int font)
{
    PrintText(2, position, Row, width, text, justify, font, false);
}

// Moves Row down by the tallest font of the line times LineSpacing, or by FixedLineHeight, in
// inches, if that is set. A line of 10 points moves 12; an empty line takes the default height, 9
// * 1.2, and moves 11. It does not break the page itself, which the next PrintText does.
void TReportForm::NewLine()
{
    if (Storing())
        StoreItem(picLineEnd, {});
    if (LineFontSize == 0)
        LineFontSize = DefaultLineHeight;
    if (std::abs(FixedLineHeight) < 0.00001)
        Row += NearInt(LineFontSize * LineSpacing);
    else
        Row += NearInt(FixedLineHeight * 72);
    LineFontSize = 0;
}

// Only marks the page as full. The break comes with the next text, so a call at the very end of a
// report adds no empty page.
void TReportForm::NewPage()
{
    Row = BottomLimit;
    LineFontSize = 0;
}

void TReportForm::EndPage()
{
    if (Storing()) {
        StoreItem(picPageEnd, {});
    } else if (DrawingOnDevice() && Controller->IsPrinting()) {
        // The footer has to be drawn while the page is still open.
        PrintFooter();
        if (Controller->PageStarted())
            Controller->EndPage();
        Controller->StartPage();
    }
    Row = 0;
    LineFontSize = 0;
    ++PageCount;
}

// Starts a page: Row goes to HeadingRow, the page numbers go up, and the headings are printed
// through PrintText. A HeadingCallback takes the place of the whole list and of the logo.
void TReportForm::PrintHeading()
{
    LineFontSize = 0;
    Row = NearInt(HeadingRow * 72);
    ++Page;
    ++ClientPage;
    if (HeadingCallback) {
        HeadingCallback();
        return;
    }
    for (int i = 0; i < HeadingCount; ++i) {
        const THeadingEntry &entry = Headings[i];
        if (entry.LineBreak) {
            NewLine();
            continue;
        }
        // The markers are replaced in a copy, so the entry keeps its marker and the next page gets
        // its own number.
        QString text = entry.Text;
        if (text.trimmed().toUpper() == u"{DATE}")
            text = EnglishDate(Today(), QStringLiteral("MMMM d, yyyy"));
        else if (text.trimmed() == u"{PAGE}")
            text = TranslateText(QStringLiteral("Page")) + u' ' + QString::number(Page);
        else if (text.toUpper() == u"{NAME}" && FileForm)
            text = FileForm->Firm->FieldByName(QStringLiteral("NAME")).AsString();
        PrintText(entry.Type, entry.ColOrPos, Row, entry.Width, text, entry.Justify, entry.Font,
                  false);
    }
    if (PrintLogo && FileForm) {
        const QByteArray bytes =
            FileForm->Firm->FieldByName(QStringLiteral("PICTURE")).Value().toByteArray();
        QImage logo;
        // A logo row of 0 puts the logo at the row reached after the headings, by the rule in
        // PrintPicture.
        if (!bytes.isEmpty() && logo.loadFromData(bytes))
            PrintPicture(logo, LogoCol, LogoRow, LogoWidth);
    }
}

void TReportForm::PrintFooter()
{
    // Without any footer text the rule is left out as well.
    if (FooterText1.trimmed().isEmpty() && FooterText2.trimmed().isEmpty())
        return;
    QPainter *painter = Canvas();
    if (!painter)
        return;
    painter->save();
    QFont font(FooterFontName.isEmpty() ? QStringLiteral("Arial") : FooterFontName);
    font.setPixelSize(qMax(1, NearInt(FooterFontSize * PixelsPerInchY / 72.0)));
    font.setBold(FooterFontStyle.testFlag(fsBold));
    font.setItalic(FooterFontStyle.testFlag(fsItalic));
    font.setUnderline(FooterFontStyle.testFlag(fsUnderline));
    font.setStrikeOut(FooterFontStyle.testFlag(fsStrikeOut));
    painter->setFont(font);
    painter->setBackgroundMode(Qt::TransparentMode);
    // The footer is placed from the bottom of the page in text heights. With a height of 100 on a
    // page of 6600 pixels the rule is at 6250 and the lines start at 6300 and 6400, which leaves
    // one height free below. Row is not changed.
    const int t = QFontMetrics(font, painter->device()).height();
    const int pageHeight = Controller->GetPageHeight();
    const int left = NearInt(LeftOrigin * PixelsPerInchX / 72.0);
    const int right = NearInt(RightLimit * PixelsPerInchX / 72.0);
    if (FooterRule) {
        QPen pen(Qt::black);
        pen.setWidth(qMax(1, NearInt(PixelsPerInchY / 150.0)));
        painter->setPen(pen);
        const int y = pageHeight - NearInt(3.5 * t);
        painter->drawLine(left, y, right, y);
    }
    painter->setPen(ToQColor(FooterFontColor));
    const int alignment = (FooterJustify == 1 ? Qt::AlignHCenter
                           : FooterJustify == 2 ? Qt::AlignRight
                                                : Qt::AlignLeft)
                          | Qt::AlignTop | Qt::TextSingleLine;
    painter->drawText(QRect(left, pageHeight - 3 * t, right - left, t), alignment, FooterText1);
    painter->drawText(QRect(left, pageHeight - 2 * t, right - left, t), alignment, FooterText2);
    painter->restore();
}

// Draws a line or a box in points. A height of 0 gives a horizontal line and a width of 0 a
// vertical one; a row of 0 means the current row. Unlike PrintText it never breaks the page.
void TReportForm::PrintBox(int col, int row, int width, int height, int style,
                           TColor printColor, TColor previewColor)
{
    if (row == 0)
        row = Row;
    if (Storing()) {
        // Both colours are stored, because the same item may be drawn on the screen or on paper
        // later.
        StoreItem(picBox, {{QStringLiteral("COL"), qint64(col)},
                           {QStringLiteral("ROW"), qint64(row)},
                           {QStringLiteral("WIDTH"), qint64(width)},
                           {QStringLiteral("HEIGHT"), qint64(height)},
                           {QStringLiteral("STYLE"), qint64(style)},
                           {QStringLiteral("PRN_COLOR"), qint64(printColor)},
                           {QStringLiteral("PRE_COLOR"), qint64(previewColor)}});
        return;
    }
    QPainter *painter = Canvas();
    if (!painter)
        return;
    painter->save();
    QPen pen(ToQColor(Surface() == TSurface::PreviewImage ? previewColor : printColor));
    pen.setStyle(style < 0 ? Qt::DashLine : Qt::SolidLine);
    // The size of style is the line's thickness in 1/300 inch, and a negative style is dashed: 3
    // at 600 dpi is 6 pixels.
    pen.setWidth(qMax(1, NearInt(std::abs(style) * PixelsPerInchX / 300.0)));
    const int x0 = DeviceX(col);
    const int y0 = DeviceY(row);
    const int w = NearInt(width * PixelsPerInchX / 72.0);
    const int h = NearInt(height * PixelsPerInchY / 72.0);
    if (height == 0) {
        painter->setPen(pen);
        painter->drawLine(x0, y0, x0 + w, y0);
    } else if (width == 0) {
        painter->setPen(pen);
        painter->drawLine(x0, y0, x0, y0 + h);
    } else if (style != 0) {
        painter->setPen(pen);
        // Five points close the outline, and the inside stays as it was.
        const QPoint corners[] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h},
                                  {x0, y0}};
        painter->drawPolyline(corners, 5);
    } else {
        pen.setWidth(1);
        pen.setStyle(Qt::SolidLine);
        painter->setPen(pen);
        // Style 0 fills the box with white, so it covers whatever was drawn there before.
        painter->setBrush(Qt::white);
        painter->drawRect(x0, y0, w, h);
    }
    painter->restore();
}

void TReportForm::PrintPicture(const QImage &picture, double col, double row, double width)
{
    // The height is worked out by dividing by the picture's width, so an empty picture must stop
    // here.
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
        return;
    QImage image = picture;
    if (LinuxMode) {
        // Some pictures only print after passing through a JPEG image on this platform.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        image.loadFromData(bytes, "JPEG");
    }
    if (std::abs(row) < 0.000001)
        row = Row;
    if (Storing()) {
        StoreItem(picPicture, {{QStringLiteral("PIX_COL"), Floating(col)},
                               {QStringLiteral("PIX_ROW"), Floating(row)},
                               {QStringLiteral("PIX_WIDTH"), Floating(width)},
                               {QStringLiteral("PICTURE"), EncodePicture(picture)}});
        return;
    }
    QPainter *painter = Canvas();
    if (!painter)
        return;
    const int w = NearInt(PixelsPerInchX * width / 72);
    // The height follows from the picture's proportions: 200 by 100 pixels at a width of 144
    // points and 600 dpi become 1200 by 600.
    const int h = NearInt(double(image.height()) / image.width() * width / 72 * PixelsPerInchY);
    if (w <= 0 || h <= 0)
        return;
    QImage stretched = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint at(DeviceX(col), DeviceY(row));
    if (Surface() == TSurface::PreviewImage && image.depth() == 1) {
        // A monochrome picture shows its black in silver on the screen.
        stretched = stretched.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < stretched.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(stretched.scanLine(y));
            for (int x = 0; x < stretched.width(); ++x)
                if ((line[x] & 0xffffff) == 0)
                    line[x] = qRgb(192, 192, 192);
        }
        painter->drawImage(at, stretched);
        return;
    }
    // Putting the picture on white first makes its transparent parts come out white on the
    // surface.
    QImage placed(stretched.size(), QImage::Format_RGB32);
    placed.fill(Qt::white);
    {
        // The inner block ends this painter before the finished image is used.
        QPainter onWhite(&placed);
        onWhite.drawImage(0, 0, stretched);
    }
    painter->drawImage(at, placed);
}

void TReportForm::AddEmailMark(const QString &kind, const QString &account,
                               const QString &address, const QString &password)
{
    if (!Storing())
        return;
    const QString text = address.isEmpty() ? QString() : kind + u'|' + account + u'|' + address;
    StoreItem(picEmailMark, {{QStringLiteral("TEXT"), text}});
    // The password is not written to the page table. It stays in memory under the number StoreItem
    // has just given the mark, so no other item may be stored in between.
    m_markPasswords.insert(m_nextItem, password);
}

QString TReportForm::EmailMarkPassword(qint64 item) const
{
    // An item without a password gives an empty string. StartReport empties the list for each new
    // preview or file run.
    return m_markPasswords.value(item);
}

void TReportForm::PrintCancellation()
{
    NewLine();
    NewLine();
    // 288 points are a width of 4 inches.
    PrintText(2, 0, Row, 288, QStringLiteral("** PRINTING CANCELLED **"), 0, 0, false);
}

// Drops queued items without writing them. The table object itself is kept, and StartReport uses
// it again.
void TReportForm::ReleasePageTable()
{
    m_pendingItems.clear();
    if (m_pageTable)
        RemovePageTable(*m_pageTable);
}

// Finishes the run by its kind. A file run writes the file and returns false if it was stopped or
// failed; a preview shows page 1 and keeps the form and its page table; a printer run ends the job
// and returns true even if printing failed, which LastPrint tells.
bool TReportForm::EndReport()
{
    FlushItems();
    if (TextFileMode && Preview) {
        bool written = true;
        try {
            // The file is written from the page table, so the table may be released only
            // afterwards.
            WriteTextFile();
        } catch (const ETextFileStopped &) {
            written = false;
        } catch (const EFilePathError &) {
            throw; // the producer's to handle; the form stays
        } catch (const ETextFileError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            written = false;
        }
        ReleasePageTable();
        Release();
        return written;
    }
    if (Preview) {
        FormSetup();
        Page = 1;
        ShowPreviewPage();
        if (AutoEmail) {
            HideMDIChild(this);
            OutputDocument(TOutputMode::Email);
            close();
        }
        return true;
    }
    if (Controller->IsPrinting()) {
        // Earlier pages got their footers in EndPage; this is the one for the last page. Row at
        // the bottom limit means no page is under way, either because nothing was printed or
        // because NewPage came last.
        if (Row > 0 && Row != BottomLimit)
            PrintFooter();
        if (Controller->PageStarted())
            Controller->EndPage();
        EndDeviceDoc();
    }
    Release();
    return true;
}

bool TReportForm::BeginDeviceDoc()
{
    // An old message must not be taken for the reason of this failure. Success is judged by
    // whether the controller is printing afterwards.
    Controller->LastError.clear();
    Controller->BeginDoc();
    if (Controller->IsPrinting()) {
        LastPrint = TPrintOutcome::Printed;
        return true;
    }
    LastPrint = TPrintOutcome::Failed;
    PrintError = Controller->LastError.isEmpty()
                     ? TranslateText(QStringLiteral("The printer could not start the print job."))
                     : Controller->LastError;
    return false;
}

void TReportForm::EndDeviceDoc()
{
    Controller->EndDoc();
    // An error at the end of the job turns an outcome of Printed into Failed.
    if (!Controller->LastError.isEmpty()) {
        LastPrint = TPrintOutcome::Failed;
        PrintError = Controller->LastError;
    }
}

// Inside a frame the frame is deleted and takes the form with it. The deletion waits for the event
// loop, so the caller can still read LastPrint and PrintError right after EndReport.
void TReportForm::Release()
{
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}
