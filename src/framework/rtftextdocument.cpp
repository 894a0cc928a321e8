#include "framework/rtftextdocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

constexpr qreal TwipsPerInch = 1440;

} // namespace

bool IsStoredRtf(const QString &stored)
{
    return stored.startsWith(QStringLiteral("{\\rtf"));
}

TRtfDocument StoredRichText(const QString &stored)
{
    if (IsStoredRtf(stored))
        return TRtfDocument::FromRtf(stored.toLatin1());
    TRtfDocument document;
    QString text = stored;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (!text.isEmpty())
        document.AddParagraph(text);
    return document;
}

void FillTextDocument(QTextDocument &text, const TRtfDocument &document, qreal dpi)
{
    text.clear();
    QTextCursor cursor(&text);
    for (qsizetype n = 0; n < document.Paragraphs.size(); ++n) {
        const TRtfParagraph &paragraph = document.Paragraphs[n];
        QTextBlockFormat block;
        QList<QTextOption::Tab> tabs;
        for (int stop : paragraph.TabStops)
            tabs.append(QTextOption::Tab(stop * dpi / TwipsPerInch, QTextOption::LeftTab));
        block.setTabPositions(tabs);
        if (n == 0)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        for (const TRtfRun &run : paragraph.Runs) {
            QTextCharFormat format;
            format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
            cursor.insertText(run.Text, format);
        }
    }
}

TRtfDocument ReadTextDocument(const QTextDocument &text, qreal dpi)
{
    TRtfDocument document;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        TRtfParagraph paragraph;
        for (const QTextOption::Tab &tab : block.blockFormat().tabPositions())
            paragraph.TabStops.append(qRound(tab.position * TwipsPerInch / dpi));
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const bool bold = part.charFormat().fontWeight() >= QFont::Bold;
            // A line break typed inside a paragraph is kept as a paragraph of its own.
            const QStringList lines = part.text().split(QChar::LineSeparator);
            for (qsizetype n = 0; n < lines.size(); ++n) {
                if (n > 0) {
                    document.Paragraphs.append(paragraph);
                    paragraph.Runs.clear();
                }
                if (lines[n].isEmpty())
                    continue;
                if (!paragraph.Runs.isEmpty() && paragraph.Runs.last().Bold == bold)
                    paragraph.Runs.last().Text += lines[n];
                else
                    paragraph.Runs.append({lines[n], bold});
            }
        }
        document.Paragraphs.append(paragraph);
    }
    // The empty block a document always ends in is no paragraph of its own.
    if (document.Paragraphs.size() == 1 && document.Paragraphs.first().Runs.isEmpty())
        document.Paragraphs.clear();
    return document;
}

void ShowStoredRichText(QTextEdit &edit, const QString &stored)
{
    FillTextDocument(*edit.document(), StoredRichText(stored), edit.logicalDpiX());
}
