#pragma once

#include <QString>

// The words of the medication code tables, shared by the prescription input and the
// custom print. Codes compare exactly (case-sensitive); the words pass through
// TranslateText; a code that is not listed gives an empty text.

// Dose and dispense unit codes ("MGS" "Milligrams").
QString DoseTypeText(const QString &code);
// Route codes ("ORA" "Orally"); "OD" and "OS" come back as they are, untranslated.
QString RouteText(const QString &code);
// Frequency codes ("2D" "Twice Daily").
QString FrequencyText(const QString &code);
