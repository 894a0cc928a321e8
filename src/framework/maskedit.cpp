#include "framework/maskedit.h"

#include <QMouseEvent>

namespace {

// Characters with a meaning in a Qt input mask; taken literally they need a backslash.
bool IsQtMaskCharacter(QChar c)
{
    return QStringView(u"AaNnXx90Dd#HhBb><![]{}\\;").contains(c);
}

// Where the mask part of a mask ends: at the first ";" not taken literally (both
// notations escape with a backslash), or at the end.
qsizetype MaskPartEnd(const QString &mask)
{
    qsizetype end = 0;
    while (end < mask.size() && mask.at(end) != u';') {
        if (mask.at(end) == u'\\')
            ++end;
        ++end;
    }
    return qMin(end, mask.size());
}

void AppendLiteral(QString &mask, QChar c)
{
    if (IsQtMaskCharacter(c))
        mask += u'\\';
    mask += c;
}

} // namespace

TMaskEdit::TMaskEdit(QWidget *parent) : QLineEdit(parent) {}

void TMaskEdit::SetEditMask(const QString &editMask)
{
    m_editMask = editMask;
    const QString inputMask = QtInputMask(editMask);
    setInputMask(inputMask);
    // Qt would fit the literals of the old mask into the new one.
    if (!inputMask.isEmpty())
        clear();
}

QString TMaskEdit::QtInputMask(const QString &editMask)
{
    const qsizetype end = MaskPartEnd(editMask);
    const QString mask = editMask.left(end);
    const QStringList options = editMask.mid(end + 1).split(u';');
    const QChar blank = end < editMask.size() && options.size() >= 2 && !options.at(1).isEmpty()
        ? options.at(1).at(0)
        : QChar(u'_');

    QString result;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case u'!':
            break;
        case u'\\':
            if (i + 1 < mask.size())
                AppendLiteral(result, mask.at(++i));
            break;
        case u'<':
            if (i + 1 < mask.size() && mask.at(i + 1) == u'>') {
                result += u'!';
                ++i;
            } else {
                result += u'<';
            }
            break;
        case u'>':
            result += u'>';
            break;
        case u'L':
            result += u'A';
            break;
        case u'l':
            result += u'a';
            break;
        case u'A':
            result += u'N';
            break;
        case u'a':
            result += u'n';
            break;
        case u'C':
            result += u'X';
            break;
        case u'c':
            result += u'x';
            break;
        case u'0':
            result += u'9';
            break;
        case u'9':
            result += u'0';
            break;
        case u'#':
            result += u'#';
            break;
        case u'_':
            result += u' ';
            break;
        default:
            AppendLiteral(result, c);
            break;
        }
    }
    if (result.isEmpty())
        return {};
    return result + u';' + blank;
}

int TMaskEdit::FirstBlankPosition() const
{
    // Qt's notation: the mask, then ";" and the blank, left out when the blank is " ".
    const QString mask = inputMask();
    const QString shown = displayText();
    const qsizetype end = MaskPartEnd(mask);
    const QChar blank = end + 1 < mask.size() ? mask.at(end + 1) : QChar(u' ');
    int position = 0;
    for (qsizetype i = 0; i < end && position < shown.size(); ++i) {
        const QChar c = mask.at(i);
        if (QStringView(u"<>![]{}").contains(c))
            continue; // case and layout switches take no place
        if (c == u'\\') {
            ++i; // an escaped literal
        } else if (QStringView(u"AaNnXx90Dd#HhBb").contains(c) && shown.at(position) == blank) {
            return position;
        }
        ++position;
    }
    return int(shown.size());
}

void TMaskEdit::KeepCaretInTypedText()
{
    if (inputMask().isEmpty() || hasSelectedText())
        return;
    const int blank = FirstBlankPosition();
    if (cursorPosition() > blank)
        setCursorPosition(blank);
}

void TMaskEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    KeepCaretInTypedText();
    if (OnMouseUp)
        OnMouseUp(*this, event);
}
