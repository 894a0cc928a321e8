#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

// A control of the given kind under parent, with the object name tests and translations
// find it by.
template <class T>
T *Named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A named push button. It never becomes the default button, so Enter keeps the meaning
// its window gives it.
QPushButton *NamedButton(QWidget *parent, const char *name, const QString &text);

// A named tool button with its caption and hint.
QToolButton *NamedToolButton(QWidget *parent, const char *name, const QString &text,
                             const QString &hint);

// Letters typed into the edit turn upper case where they stand, the caret staying put.
void KeepUpperCase(QLineEdit *edit);

// The box of a state: the two-letter postal code claims carry, upper case however it is
// typed or pasted. The stored field is wider than the code, so the field's length would let
// a code typed over one the zip look-up filled in run on ("ILIL").
void KeepStateCode(QLineEdit *edit);
