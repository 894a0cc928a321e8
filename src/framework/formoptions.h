#pragma once

#include <QString>

class QWidget;

// A window remembers the values of chosen controls between uses in one row of Lookup
// (TYPE "30", CODE the owner, DESC2 the option set). The row's NOTES hold the items
// "NAME:value" joined by ",": an edit's text, a combo box's item index, a check box's
// "T" or "F", an empty value for any other control. "%", "," and ":" inside a value are
// written as "%25", "%2C" and "%3A", so a path such as "a,b:c" comes back whole; a text
// stored without those codes reads as it always did.

// The saved text of a window's chosen controls, in the window's control order. A control
// is chosen when tag is positive and equals its Tag, or when its upper-cased name is one
// of the comma-separated names.
QString FormOptionsText(const QWidget *window, int tag, const QString &names);
// Puts the values of a saved text back into the window's controls of those names.
void ApplyFormOptionsText(QWidget *window, const QString &text);

// Stores the chosen controls' values under the option set and owner (one row per pair,
// replaced on every save). Errors pass to the caller.
void SaveFormOptions(const QWidget *window, const QString &optionSet, const QString &owner,
                     int tag, const QString &names);
// Puts the saved values back; no saved row leaves every control as it is. Any error while
// loading is ignored: remembered options are a convenience, never a reason to refuse a window.
void LoadFormOptions(QWidget *window, const QString &optionSet, const QString &owner);
