#pragma once

#include <QLineEdit>

#include <functional>

class QMouseEvent;

// A line edit with an edit mask in the notation the system's masks are written in:
// "mask;save literals;blank", such as "!##/##/####;1; " or "!\(###\)###-####;1; ".
// The mask characters are L l A a C c 0 9 # (letter, letter or digit, any character,
// digit, digit or sign; upper case required, lower case optional), > < and <> (case
// conversion), \ (the next character is a literal), _ (a blank literal) and ! (leading
// blanks; no effect here); every other character is a literal. The blank defaults to "_".
class TMaskEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TMaskEdit(QWidget *parent = nullptr);

    const QString &EditMask() const { return m_editMask; }
    // Replaces the mask; an empty text removes it and keeps the text. With a new mask the
    // edit shows its blanks.
    void SetEditMask(const QString &editMask);

    // The Qt input mask that behaves like the given edit mask ("" for none).
    static QString QtInputMask(const QString &editMask);

    // The position of the first place of the mask not filled yet; the length of the text
    // when every place is filled or there is no mask.
    int FirstBlankPosition() const;
    // Puts a caret that stands past the typed text (in the blanks of the mask, or past
    // them, where nothing typed would land) at the end of the typed text. A selection
    // stays as it is.
    void KeepCaretInTypedText();

    // Runs after the edit has handled the release of a mouse button (and, with a mask,
    // has kept the caret in the typed text).
    std::function<void(TMaskEdit &edit, QMouseEvent *event)> OnMouseUp;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_editMask;
};
