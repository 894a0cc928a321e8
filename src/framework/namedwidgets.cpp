/*
 * Makes child controls that their parent owns and deletes, and sets input rules on line edits.
 */
#include "framework/namedwidgets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>

QPushButton *NamedButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

QToolButton *NamedToolButton(QWidget *parent, const char *name, const QString &text,
                             const QString &hint)
{
    auto *button = Named<QToolButton>(parent, name);
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

void KeepUpperCase(QLineEdit *edit)
{
    // textEdited is sent for user edits but not for setText, so the setText below does not call
    // this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // Read before setText, which moves the caret to the end.
            const int position = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(position);
        }
    });
}

void KeepStateCode(QLineEdit *edit)
{
    // The pattern takes small letters because the validator judges the input before KeepUpperCase
    // changes it: "il" passes, then becomes "IL".
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z]{0,2}")), edit));
    KeepUpperCase(edit);
}
