#pragma once

#include <QPlainTextEdit>

// The template text editor: tab stops at columns 3 and 5 (and every 2 after), matching
// brackets shown outside double-quoted strings, and the selection given as positions in
// the whole text with each line break counting two characters.
class TTemplateEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TTemplateEditor(QWidget *parent = nullptr);

    // The whole text with CR LF line breaks, in which the positions below count.
    QString LinesText() const;
    int SelStart() const;
    int SelLength() const;
    void SetSelection(int start, int length);
    // Caret line and column, counted from 1.
    int CaretLine() const;
    int CaretColumn() const;
    // Puts the caret on a line (from 0) at its first non-blank character and selects the
    // rest of the line.
    void SelectLineFromText(int line);
    // Puts the caret on column 1 of a line counted from 1 (the last line for a larger one).
    void GotoLineNumber(int line);

    static int NextTabStop(int column);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int DocumentPosition(int position) const;
    int TextPosition(int documentPosition) const;
    void MarkBrackets();
};

// Sounds the warning beep; tests count the beeps instead.
extern void (*TemplateBeep)();
