#pragma once

#include <QString>

#include <optional>

// The calculations of a line's claim detail, kept apart from the window.

// The line's diagnosis pointer from the bill's four diagnoses: "1" to "4" for each one that
// is not blank, in order ("13" for the first and third).
QString DiagnosisPointer(const QString &diag1, const QString &diag2, const QString &diag3,
                         const QString &diag4);

// Whether a key typed into the diagnosis pointer is taken: the digits 1 to 4 only.
bool DiagnosisPointerKey(QChar key);

// Why a line cannot keep the diagnosis pointer given (blanks ignored) over the bill's four
// diagnoses: a character that names none of them, a diagnosis that is blank, or one named
// twice (a claim would send it twice). Empty when the pointer may be kept; an empty pointer
// may.
QString DiagnosisPointerRefusal(const QString &pointer, const QString &diag1,
                                const QString &diag2, const QString &diag3,
                                const QString &diag4);

// An anaesthesia time as typed "hh:mm:ss": its seconds; 0 for the empty mask; nullopt for
// an incomplete time (the window says "Invalid minutes format.  Must be '00:00:00'").
std::optional<int> AnesthesiaSeconds(const QString &text);

// The units of a line from its anaesthesia start and end (seconds, 0 for none) and its
// base units: nullopt when both times are empty and the base is blank (the units stay as
// they are); one unit per full 800 seconds plus the base when both times are given and the
// end is not before the start; otherwise the base.
std::optional<double> AnesthesiaUnits(int startSeconds, int endSeconds, const QString &baseText);

// Hand-typed units that differ from those on entering by more than 0.001 clear the times
// and the base.
bool UnitsChangedByHand(double onEntry, double now);
