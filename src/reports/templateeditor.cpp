/*
 * Implements a text editor widget that keeps two ways of counting positions in step: the
 * document's, where a line break is one character, and that of the CR LF text, where it is two.
 * Selection getters convert through TextPosition and SetSelection through DocumentPosition, so
 * callers can index straight into the string from LinesText. Caret movement fires MarkBrackets
 * through the signal connected in the constructor. A plain Tab becomes spaces up to the next stop,
 * while other keys go to the base class.
 */
#include "reports/templateeditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>

namespace {

void SystemBeep()
{
    QApplication::beep();
}

// Whether the document position stands inside a double-quoted string of its line.
bool InString(const QTextBlock &block, int column)
{
    // The state starts afresh on each line. In a"b"c column 1, the opening quote, is outside and
    // column 3, the closing quote, is inside.
    const QString text = block.text();
    bool quoted = false;
    for (int i = 0; i < column && i < text.size(); ++i)
        if (text.at(i) == u'"')
            quoted = !quoted;
    return quoted;
}

} // namespace

void (*TemplateBeep)() = SystemBeep;

TTemplateEditor::TTemplateEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TTemplateEditor::MarkBrackets);
}

QString TTemplateEditor::LinesText() const
{
    return toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

// With the lines ab and cd, text position 4 passes line one (2) and its break (2) and gives
// document position 3.
int TTemplateEditor::DocumentPosition(int position) const
{
    // Each line break counts two in the text positions and one in the document.
    int remaining = std::max(0, position);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // The block length includes its separator, which is not part of the line's text.
        const int length = block.length() - 1;
        if (remaining <= length || !block.next().isValid())
            return block.position() + std::min(remaining, length);
        remaining -= length;
        // A position between CR and LF falls back to the end of the line.
        if (remaining < 2)
            return block.position() + length;
        remaining -= 2;
    }
    return 0;
}

int TTemplateEditor::TextPosition(int documentPosition) const
{
    const QTextBlock block = document()->findBlock(documentPosition);
    // The block number equals the breaks before the position, each of which adds one character.
    return documentPosition + (block.isValid() ? block.blockNumber() : 0);
}

int TTemplateEditor::SelStart() const
{
    return TextPosition(textCursor().selectionStart());
}

int TTemplateEditor::SelLength() const
{
    const QTextCursor cursor = textCursor();
    return TextPosition(cursor.selectionEnd()) - TextPosition(cursor.selectionStart());
}

void TTemplateEditor::SetSelection(int start, int length)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(DocumentPosition(start));
    // Both ends are converted separately, because the length may itself contain breaks that count
    // two.
    cursor.setPosition(DocumentPosition(start + length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

int TTemplateEditor::CaretLine() const
{
    return textCursor().blockNumber() + 1;
}

int TTemplateEditor::CaretColumn() const
{
    return textCursor().positionInBlock() + 1;
}

void TTemplateEditor::SelectLineFromText(int line)
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid())
        return;
    const QString text = block.text();
    int first = 0;
    while (first < text.size() && text.at(first).isSpace())
        ++first;
    QTextCursor cursor(block);
    // The anchor goes to the line's end and the caret to its first non-blank, so the caret ends up
    // in front.
    cursor.setPosition(block.position() + int(text.size()));
    cursor.setPosition(block.position() + first, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void TTemplateEditor::GotoLineNumber(int line)
{
    QTextBlock block = document()->findBlockByNumber(std::max(1, line) - 1);
    if (!block.isValid())
        block = document()->lastBlock();
    setTextCursor(QTextCursor(block));
}

// Columns count from 1 and the result is greater than the given one: 1 gives 3, 4 gives 5, and
// both 5 and 6 give 7.
int TTemplateEditor::NextTabStop(int column)
{
    if (column < 3)
        return 3;
    if (column < 5)
        return 5;
    return column + 2 - (column - 5) % 2;
}

void TTemplateEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        const int column = CaretColumn();
        insertPlainText(QString(NextTabStop(column) - column, u' '));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TTemplateEditor::MarkBrackets()
{
    static const QString open = QStringLiteral("([{");
    static const QString close = QStringLiteral(")]}");
    QList<QTextEdit::ExtraSelection> marks;
    const QTextCursor cursor = textCursor();
    const QString text = toPlainText();
    const int at = cursor.position();
    const auto bracketAt = [&](int position) {
        if (position < 0 || position >= text.size())
            return -1;
        const QTextBlock block = document()->findBlock(position);
        if (InString(block, position - block.position()))
            return -1;
        return int(position);
    };
    int from = -1;
    // The bracket after the caret wins over the one before it.
    for (int candidate : {at, at - 1})
        if (bracketAt(candidate) >= 0
            && (open.contains(text.at(candidate)) || close.contains(text.at(candidate)))) {
            from = candidate;
            break;
        }
    if (from >= 0) {
        const QChar c = text.at(from);
        const bool forward = open.contains(c);
        const QChar partner = forward ? close.at(open.indexOf(c)) : open.at(close.indexOf(c));
        int depth = 0;
        // The scan starts on the bracket itself, so depth becomes 1 first. In (a(b)) it goes 1, 2,
        // 1, 0 and matches the last one.
        for (int i = from; i >= 0 && i < text.size(); i += forward ? 1 : -1) {
            if (bracketAt(i) < 0)
                continue;
            if (text.at(i) == c)
                ++depth;
            else if (text.at(i) == partner && --depth == 0) {
                for (int position : {from, i}) {
                    QTextEdit::ExtraSelection mark;
                    mark.format.setBackground(QColor(Qt::cyan).lighter(160));
                    mark.cursor = QTextCursor(document());
                    mark.cursor.setPosition(position);
                    mark.cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
                    marks << mark;
                }
                break;
            }
        }
    }
    // This also runs with an empty list, which removes the marks of the former caret position.
    setExtraSelections(marks);
}
