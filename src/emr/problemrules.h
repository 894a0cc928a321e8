#pragma once

#include <QString>

// The critical flag of a problem or allergy as the list shows it: "Yes" when the stored
// value starts with y or Y, otherwise (an empty value too) "No".
QString CriticalDisplayText(const QString &stored);
// The critical flag as stored from typed text: "Y" when it starts with y or Y, else "N".
QString CriticalStoredText(const QString &typed);
// The flag after a double click: "Y" becomes "N", anything else "Y".
QString ToggledCritical(const QString &stored);
