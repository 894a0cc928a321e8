/*
 * Turns stored text, RTF or plain, into paragraphs, lays them out in a QTextDocument and reads
 * such a document back. Filling moves one cursor through the paragraphs: a stretch of table
 * paragraphs becomes one text table, any other paragraph a block. Lengths are twips in the
 * paragraphs and pixels in the document, so both directions need the same dpi for tab stops to
 * keep their place. Reading back gives plain paragraphs, without pictures or table rows.
 */
#include "framework/rtftextdocument.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

constexpr qreal TwipsPerInch = 1440;

} // namespace

bool IsStoredRtf(const QString &stored)
{
    return stored.startsWith(QStringLiteral("{\\rtf"));
}

TRtfDocument StoredRichText(const QString &stored)
{
    // FromRtf works on bytes, so each character becomes one; characters outside ASCII that ToRtf
    // wrote are already escaped.
    if (IsStoredRtf(stored))
        return TRtfDocument::FromRtf(stored.toLatin1());
    TRtfDocument document;
    QString text = stored;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Splitting an empty text would still give one line, so without this test nothing stored would
    // become one empty paragraph.
    if (!text.isEmpty())
        document.AddParagraph(text);
    return document;
}

namespace {

QTextBlockFormat BlockFormat(const TRtfParagraph &paragraph, qreal dpi)
{
    QTextBlockFormat block;
    QList<QTextOption::Tab> tabs;
    // A stop at 720 twips lands at 48 pixels when dpi is 96.
    for (int stop : paragraph.TabStops)
        tabs.append(QTextOption::Tab(stop * dpi / TwipsPerInch, QTextOption::LeftTab));
    block.setTabPositions(tabs);
    switch (paragraph.Alignment) {
    case TRtfAlignment::Left:
        block.setAlignment(Qt::AlignLeft);
        break;
    case TRtfAlignment::Centre:
        block.setAlignment(Qt::AlignHCenter);
        break;
    case TRtfAlignment::Right:
        block.setAlignment(Qt::AlignRight);
        break;
    case TRtfAlignment::Justify:
        block.setAlignment(Qt::AlignJustify);
        break;
    }
    return block;
}

void InsertPicture(QTextCursor &cursor, const TRtfRun &run, qreal dpi)
{
    QImage image;
    // Data that Qt cannot decode leaves no trace in the text.
    if (!image.loadFromData(run.Picture))
        return;
    QTextDocument *document = cursor.document();
    // The count grows with every inserted picture, as each takes a character, so no two pictures
    // of a document share a name.
    const QUrl name(QStringLiteral("rtfpicture:%1").arg(document->characterCount()));
    document->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    // The size comes from the run and not from the image's pixels: 1440 twips are 96 pixels at 96
    // dpi.
    format.setWidth(run.PictureSize.width() * dpi / TwipsPerInch);
    format.setHeight(run.PictureSize.height() * dpi / TwipsPerInch);
    cursor.insertImage(format);
}

void InsertRuns(QTextCursor &cursor, const TRtfParagraph &paragraph, qreal dpi)
{
    for (const TRtfRun &run : paragraph.Runs) {
        if (!run.Picture.isEmpty()) {
            InsertPicture(cursor, run, dpi);
            continue;
        }
        // All three attributes are set for every run, so nothing carries over from the run before.
        QTextCharFormat format;
        format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(run.Italic);
        format.setFontUnderline(run.Underline);
        cursor.insertText(run.Text, format);
    }
}

// The right edges (twips) of a row's cells, count of them at least: a cell the row does not
// define is an inch wide.
QList<int> CellEdges(const TRtfRow &row, int count)
{
    QList<int> edges;
    int right = row.Left;
    for (int n = 0; n < qMax(count, int(row.Cells.size())); ++n) {
        // Each edge lies at least one twip right of the last, whatever the row says: with Left 0,
        // cells ending at 2000 and 1500 give 2000 and 2001. InsertTable relies on rising edges to
        // find its columns.
        right = n < row.Cells.size() ? qMax(right + 1, row.Cells[n].Right) : right + 1440;
        edges.append(right);
    }
    return edges;
}

// Lays the consecutive rows of a table, whose paragraphs are paragraphs[first, last), as
// one table of the document. Rows may cut their cells at different places: the table's
// columns are cut at every edge of any row, and each cell spans the columns between its
// edges, so that every cell keeps its own width.
void InsertTable(QTextCursor &cursor, const TRtfDocument &document, qsizetype first,
                 qsizetype last, qreal dpi)
{
    QList<int> rows; // index into document.Rows, in order
    QList<int> cellCounts;
    for (qsizetype n = first; n < last; ++n) {
        const TRtfParagraph &paragraph = document.Paragraphs[n];
        // Paragraphs of one row stand together, so a change of index starts the next row.
        if (rows.isEmpty() || rows.last() != paragraph.Row) {
            rows.append(paragraph.Row);
            cellCounts.append(0);
        }
        // The text may hold more cells than the row defines; CellEdges makes up the edges that are
        // missing.
        cellCounts.last() = qMax(cellCounts.last(), paragraph.Cell + 1);
    }
    QList<QList<int>> edges;
    QList<int> cuts;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const TRtfRow &row = document.Rows[rows[r]];
        edges.append(CellEdges(row, cellCounts[r]));
        cuts.append(row.Left);
        cuts.append(edges.last());
    }
    std::sort(cuts.begin(), cuts.end());
    // Each distinct edge is one cut. Rows cut at 0, 1000, 3000 and at 0, 2000, 3000 give the cuts
    // 0, 1000, 2000, 3000, so the first cell of the second row spans two columns.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const auto toPixels = [dpi](int twips) { return twips * dpi / TwipsPerInch; };

    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setAlignment(Qt::AlignLeft);
    // Word places the row's left edge left of the margin by the gap, so that the text of the
    // first cell lines up with the text around the table. The document cannot reach left of
    // its margin: the table starts there, its first column and padding narrower by as much.
    const int overhang = qMax(0, -cuts.first());
    format.setLeftMargin(qMax<qreal>(0, toPixels(cuts.first())));
    QList<QTextLength> widths;
    for (qsizetype c = 1; c < cuts.size(); ++c) {
        // The first column is measured from the margin when it starts left of it: from -108 to
        // 2000 it becomes 2000 twips wide, not 2108.
        const int from = c == 1 ? qMax(0, cuts[0]) : cuts[c - 1];
        // The column's width stops at 0 when its right edge lies left of the margin as well.
        widths.append(QTextLength(QTextLength::FixedLength, toPixels(qMax(0, cuts[c] - from))));
    }
    format.setColumnWidthConstraints(widths);
    QTextTable *table = cursor.insertTable(int(rows.size()), int(qMax<qsizetype>(1, cuts.size() - 1)),
                                           format);

    for (qsizetype r = 0; r < rows.size(); ++r) {
        const TRtfRow &row = document.Rows[rows[r]];
        int left = row.Left;
        for (qsizetype c = 0; c < edges[r].size(); ++c) {
            // An exact search is enough, as the left edge and all cell edges of every row went
            // into the cuts.
            const int from = int(cuts.indexOf(left));
            const int to = int(cuts.indexOf(edges[r][c]));
            left = edges[r][c];
            if (from < 0 || to <= from)
                continue;
            // Merging comes before the format is set, so that the padding and borders apply to the
            // whole span.
            table->mergeCells(int(r), from, 1, to - from);
            QTextTableCell cell = table->cellAt(int(r), from);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            cellFormat.setLeftPadding(toPixels(from == 0 ? qMax(0, row.Gap - overhang) : row.Gap));
            cellFormat.setRightPadding(toPixels(row.Gap));
            // Cells beyond the row's definition get padding but no borders.
            if (c < row.Cells.size()) {
                const std::array<int, 4> &borders = row.Cells[c].Borders;
                const auto width = [&](int side) { return qMax<qreal>(0, toPixels(borders[side])); };
                cellFormat.setTopBorder(width(0));
                cellFormat.setLeftBorder(width(1));
                cellFormat.setBottomBorder(width(2));
                cellFormat.setRightBorder(width(3));
                cellFormat.setBorderBrush(Qt::black);
                cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            }
            cell.setFormat(cellFormat);
        }
    }
    // Each cell's paragraphs, the first in the block the cell starts with.
    int cellRow = -1;
    QList<bool> started;
    for (qsizetype n = first; n < last; ++n) {
        const TRtfParagraph &paragraph = document.Paragraphs[n];
        // cellRow follows rows in step, since both loops pass the same paragraphs in the same
        // order.
        if (cellRow < 0 || rows[cellRow] != paragraph.Row) {
            ++cellRow;
            started = QList<bool>(edges[cellRow].size(), false);
        }
        int left = document.Rows[paragraph.Row].Left;
        // A cell begins where the one before it ends; the first begins at the row's left edge.
        if (paragraph.Cell > 0)
            left = edges[cellRow][paragraph.Cell - 1];
        const int column = int(cuts.indexOf(left));
        if (column < 0 || column >= table->columns())
            continue;
        // The end of the cell, so that later paragraphs of the same cell follow the earlier ones.
        // For a merged cell, its first column is the place to ask for.
        QTextCursor into = table->cellAt(cellRow, column).lastCursorPosition();
        if (started[paragraph.Cell])
            into.insertBlock(BlockFormat(paragraph, dpi));
        else
            into.setBlockFormat(BlockFormat(paragraph, dpi));
        started[paragraph.Cell] = true;
        InsertRuns(into, paragraph, dpi);
    }
    // Takes the caller's cursor out of the table to the block behind it, where the text goes on.
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

} // namespace

void FillTextDocument(QTextDocument &text, const TRtfDocument &document, qreal dpi)
{
    // A cleared document still has one empty block. The first paragraph uses it, as inserting
    // another would leave a blank line on top.
    text.clear();
    QTextCursor cursor(&text);
    bool firstBlock = true;
    for (qsizetype n = 0; n < document.Paragraphs.size();) {
        const TRtfParagraph &paragraph = document.Paragraphs[n];
        // A paragraph whose row index is out of range is laid out as plain text, so InsertTable
        // may index Rows without checking.
        if (paragraph.Row >= 0 && paragraph.Row < document.Rows.size() && paragraph.Cell >= 0) {
            // Everything up to the next paragraph outside a table goes into one table, however
            // many rows that makes.
            qsizetype last = n + 1;
            while (last < document.Paragraphs.size() && document.Paragraphs[last].Row >= 0
                   && document.Paragraphs[last].Row < document.Rows.size()
                   && document.Paragraphs[last].Cell >= 0)
                ++last;
            InsertTable(cursor, document, n, last, dpi);
            // The block after a table carries on with the text.
            firstBlock = true;
            n = last;
            continue;
        }
        if (firstBlock)
            cursor.setBlockFormat(BlockFormat(paragraph, dpi));
        else
            cursor.insertBlock(BlockFormat(paragraph, dpi));
        firstBlock = false;
        InsertRuns(cursor, paragraph, dpi);
        ++n;
    }
}

TRtfDocument ReadTextDocument(const QTextDocument &text, qreal dpi)
{
    TRtfDocument document;
    // The walk also passes through the blocks inside table cells, which come out as ordinary
    // paragraphs with no row or cell.
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        TRtfParagraph paragraph;
        // The reverse of BlockFormat, rounded to whole twips: 48 pixels at 96 dpi give 720 again.
        for (const QTextOption::Tab &tab : block.blockFormat().tabPositions())
            paragraph.TabStops.append(qRound(tab.position * TwipsPerInch / dpi));
        // Vertical flags are masked off. Left has no branch below because it is the paragraph's
        // default.
        const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            paragraph.Alignment = TRtfAlignment::Centre;
        else if (alignment & Qt::AlignRight)
            paragraph.Alignment = TRtfAlignment::Right;
        else if (alignment & Qt::AlignJustify)
            paragraph.Alignment = TRtfAlignment::Justify;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            // Pictures are shown, not edited: they are not written back.
            if (part.charFormat().isImageFormat())
                continue;
            const QTextCharFormat format = part.charFormat();
            TRtfRun run;
            // Weights above bold count as bold too, as a run knows only on and off.
            run.Bold = format.fontWeight() >= QFont::Bold;
            run.Italic = format.fontItalic();
            run.Underline = format.fontUnderline();
            // A line break typed inside a paragraph is kept as a paragraph of its own.
            const QStringList lines = part.text().split(QChar::LineSeparator);
            for (qsizetype n = 0; n < lines.size(); ++n) {
                if (n > 0) {
                    // The part before the break is stored with the block's tab stops and
                    // alignment. Only the runs are cleared, so the part after it keeps the same
                    // settings.
                    document.Paragraphs.append(paragraph);
                    paragraph.Runs.clear();
                }
                if (lines[n].isEmpty())
                    continue;
                // Qt splits fragments at any change of format, including ones a run does not hold,
                // such as colour; pieces that look alike here are joined again.
                if (!paragraph.Runs.isEmpty() && paragraph.Runs.last().SameFormat(run)) {
                    paragraph.Runs.last().Text += lines[n];
                } else {
                    run.Text = lines[n];
                    paragraph.Runs.append(run);
                }
            }
        }
        document.Paragraphs.append(paragraph);
    }
    // The empty block a document always ends in is no paragraph of its own.
    if (document.Paragraphs.size() == 1 && document.Paragraphs.first().Runs.isEmpty())
        document.Paragraphs.clear();
    return document;
}

// Replaces whatever the editor holds. To read the text back with its tab stops unchanged,
// ReadTextDocument needs this same horizontal dpi.
void ShowStoredRichText(QTextEdit &edit, const QString &stored)
{
    FillTextDocument(*edit.document(), StoredRichText(stored), edit.logicalDpiX());
}
