// Rich-text pages of the report form: an RTF document printed as whole pages.

#include "reports/reportform.h"

#include "data/engine/table.h"
#include "framework/rtfdocument.h"
#include "framework/rtftextdocument.h"
#include "reports/printcontroller.h"
#include "reports/richtextpages.h"

#include <QFile>
#include <QPainter>
#include <QTextDocument>

// A blank name is passed on as it is: it makes PrintRichText read the page table's current record
// instead of a file.
void TReportForm::PrintRichTextFile(const QString &fileName)
{
    PrintRichText(fileName);
}

// Fetches the RTF source, has it formatted into header and pages, then stores or draws each page.
// A file that can't be opened, or a page table that is closed or at its end, prints nothing.
void TReportForm::PrintRichText(const QString &fileName)
{
    const QString name = fileName.trimmed();
    QString source;
    if (name.isEmpty()) {
        if (!m_pageTable || !m_pageTable->Active() || m_pageTable->Eof())
            return;
        source = m_pageTable->FieldByName(QStringLiteral("RICHTEXT")).AsString();
    } else {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return;
        source = QString::fromLatin1(file.readAll());
    }
    const TFormattedRichText formatted = FormatRichText(source, CurrentRichTextFields());
    const QStringList pages = RichTextPages(formatted.Text);
    // Without fields or page breaks the formatted text equals the source, so a document read from
    // a file can be stored by its name. Otherwise the filled text itself has to be stored.
    const bool byName = !formatted.HadFields && !formatted.HadPageBreaks;
    const int row = Row;
    for (int i = 0; i < pages.size(); ++i) {
        // While storing, a page end goes before each page, the first one included, and the RTF is
        // kept undrawn.
        if (Storing()) {
            StoreItem(picPageEnd, {});
            ++Page;
            if (i == pages.size() - 1 && byName)
                StoreItem(picRichText, {{QStringLiteral("TEXT"), name}});
            else
                StoreItem(picRichText, {{QStringLiteral("RICHTEXT"), formatted.Header + pages[i]}});
            ++PageCount;
            continue;
        }
        // On a device the page ends fall between pages only: none before the first, and the last
        // page is left open for the caller.
        if (i > 0 && Surface() == TSurface::Device)
            EndPage();
        DrawRichTextPage(formatted.Header + pages[i], formatted.Margins);
    }
    Row = row;
}

void TReportForm::DrawRichTextPage(const QString &rtf, const TRichTextMargins &margins)
{
    QPainter *painter = Canvas();
    if (!painter)
        return;
    QRect page;
    int dpiX = PixelsPerInchX;
    int dpiY = PixelsPerInchY;
    if (Surface() == TSurface::PreviewImage) {
        const QPaintDevice *image = painter->device();
        page = QRect(0, 0, image->width() - 1, image->height() - 1);
        dpiX = dpiY = PreviewPixelsPerInch;
    } else {
        page = QRect(0, 0, int(8.5 * dpiX), int(11 * dpiY));
    }
    // Millimetres truncated, as the page setup of word processors keeps them.
    const auto inset = [](double inches, int dpi) { return int(int(inches * 25.4) / 25.4 * dpi); };
    // With a 1 inch margin at 300 dpi, 25.4 mm is cut to 25, giving 295 pixels instead of 300.
    const QRect area = page.adjusted(inset(margins.Left, dpiX), inset(margins.Top, dpiY),
                                     -inset(margins.Right, dpiX), -inset(margins.Bottom, dpiY));
    if (area.width() <= 0 || area.height() <= 0)
        return;

    // Latin-1 gives a file back the bytes it was read from, and RtfEscaped has already turned
    // filled values into plain ASCII.
    const TRtfDocument document = TRtfDocument::FromRtf(rtf.toLatin1());
    QTextDocument text;
    QFont font(QStringLiteral("Times New Roman"));
    // At scale 1 and 96 dpi this gives 12 * 96 / 72 = 16 pixels. The lower bound of 1 keeps the
    // size valid for Qt.
    font.setPixelSize(qMax(1, NearInt(12 * ActiveFontScale * dpiY / 72.0)));
    text.setDefaultFont(font);
    text.setDocumentMargin(0);
    text.setTextWidth(area.width());
    FillTextDocument(text, document, dpiX);
    painter->save();
    painter->translate(area.topLeft());
    text.drawContents(painter, QRectF(0, 0, area.width(), area.height()));
    painter->restore();
}
