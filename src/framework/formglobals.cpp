/*
 * Defines the framework's shared values with their start values, and a reset that assigns those
 * same values again. Each start value is therefore written twice, and a change to one must be made
 * to the other.
 */
#include "framework/formglobals.h"

QString FontOverrideName;
quint16 FontOverrideSize = 8;
quint16 StdControlHeight = 0;
bool HighResGlyphs = true;
// The month-first masks until start-up derives the ones of the system's date format.
QString DateEditMask = QStringLiteral("!##/##/####;1; ");
// Ten characters, one for each position of the mask "##/##/####", with the separators in the same
// places.
QString BlankDate = QStringLiteral("  /  /    ");
QString PhoneEditMask = QStringLiteral("!\\(###\\)###-####;1; ");
QString BlankPhone = QStringLiteral("(   )   -    ");
bool GridLines = true;
bool GridAltColorOn = false;
// Read as $00BBGGRR, this is blue 255, green 240 and red 224.
int GridAltColor = 0xFFF0E0;
int IconSet = 0;
std::array<bool, 100> RegisteredFormCreated{};

void ResetFormValues()
{
    FontOverrideName.clear();
    FontOverrideSize = 8;
    StdControlHeight = 0;
    HighResGlyphs = true;
    DateEditMask = QStringLiteral("!##/##/####;1; ");
    BlankDate = QStringLiteral("  /  /    ");
    PhoneEditMask = QStringLiteral("!\\(###\\)###-####;1; ");
    BlankPhone = QStringLiteral("(   )   -    ");
    GridLines = true;
    GridAltColorOn = false;
    GridAltColor = 0xFFF0E0;
    IconSet = 0;
    RegisteredFormCreated.fill(false);
}
