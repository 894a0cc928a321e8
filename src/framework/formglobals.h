#pragma once

#include <QString>

#include <array>

// Program-level values of the form framework: set at start-up, at sign-on and by the
// preferences, read by every window as it is created and painted.

// The interface font override; an empty name means every window keeps the fonts it was
// built with. A size of 0 is read as 8.
extern QString FontOverrideName;
extern quint16 FontOverrideSize;
// Given to one-line edits while a font override is in force; taken from the reference
// window's speed button when that window is created (0 until then: heights stay as built).
extern quint16 StdControlHeight;

// Date and list pick buttons take the main window's glyphs.
extern bool HighResGlyphs;

// Edit masks in the masked edit's notation ("!##/##/####;1; "), derived at start-up from
// the system's short date format, and the texts an empty date or phone edit shows.
extern QString DateEditMask;
extern QString BlankDate;
extern QString PhoneEditMask; // empty where the date order has no phone mask
extern QString BlankPhone;

// The signed-on employee's look.
extern bool GridLines;
extern bool GridAltColorOn;
extern int GridAltColor; // a stored colour value, $00BBGGRR as the employee row keeps it
extern int IconSet;      // 0 "Satin", 1 "Low Res", 2 "Harmony", 3 "Xponential"

// Whether the registered window of number n (1 to 99) was created: entry n - 1.
extern std::array<bool, 100> RegisteredFormCreated;

// Puts every value above back to its start value.
void ResetFormValues();
