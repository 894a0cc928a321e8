#pragma once

#include <QString>

class QLineEdit;

// What the registered pick lists (employees 5, addresses 8, billing codes 14, patients 70)
// offer a code edit's [F5] key and list button. A list's own pick method takes further
// options; this is the plain pick from a search text.
class TPickList
{
public:
    virtual ~TPickList() = default;
    // Shows the list modally, searching for the text, and returns its result code
    // (PickAccepted, PickNewRecord, PickEditRecord or PickCancelled, callback.h).
    virtual int Pick(const QString &searchText) = 0;
};

// The first steps of the pick-list protocol: the focus goes to the edit, the registered list
// of the number is obtained and picks from the edit's text. Returns the list's result; the
// caller reads a PickAccepted record from the list's shared table at once. A list whose
// library did not register it shows the registry's stand-in, and the result is
// PickCancelled: nothing is to be copied.
int PickFromRegisteredList(int number, QLineEdit *edit);
