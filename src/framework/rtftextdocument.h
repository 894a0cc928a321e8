#pragma once

#include "framework/rtfdocument.h"

class QTextDocument;
class QTextEdit;

// Rich text as the windows show and edit it: a TRtfDocument laid into a QTextDocument with
// its bold runs and its own tab stops, so a report's columns stay under their headings
// whatever the width of the text before a tab.

// Whether stored text is RTF (the import's reports) rather than notes typed as plain text.
bool IsStoredRtf(const QString &stored);
// Stored text as a document: RTF read, any other text one paragraph per line.
TRtfDocument StoredRichText(const QString &stored);
// Replaces text's content with document; tab stops (twips) are placed at dpi dots per inch.
void FillTextDocument(QTextDocument &text, const TRtfDocument &document, qreal dpi);
// The paragraphs, bold runs and tab stops of text, as FillTextDocument laid them.
TRtfDocument ReadTextDocument(const QTextDocument &text, qreal dpi);
// Shows stored text in edit, formatted (the edit's undo history is cleared).
void ShowStoredRichText(QTextEdit &edit, const QString &stored);
