/*
 * Decides whether one image row is shown, testing the category first and then the two date bounds,
 * which ReadBound turns from text into dates.
 */
#include "patients/imagefilter.h"

#include "framework/dateroutines.h"
#include "framework/formglobals.h"

namespace {

// False when the text is neither blank nor a date; the date (invalid for blank) otherwise.
bool ReadBound(const QString &text, QDate &date)
{
    if (text.trimmed().isEmpty() || text == BlankDate) {
        // An invalid QDate stands for no bound, so the caller skips that side's comparison.
        date = QDate();
        return true;
    }
    if (!IsValidDateText(text))
        return false;
    date = ShortTextToDate(text);
    return true;
}

} // namespace

bool ImagePassesFilter(const QString &rowPatient, const QString &currentPatient,
                       const QString &category, const QDate &date,
                       const QString &categoryFilter, const QString &fromText,
                       const QString &toText)
{
    const QString wanted = categoryFilter.trimmed();
    if (!wanted.isEmpty() && rowPatient.trimmed() == currentPatient.trimmed()
        && category.trimmed() != wanted)
        return false;
    QDate from;
    QDate to;
    if (!ReadBound(fromText, from) || !ReadBound(toText, to))
        return false;
    // A row without a date fails as soon as either bound is set. With bounds of the 5th and the
    // 7th, rows of both those days pass.
    if (from.isValid() && (!date.isValid() || date < from))
        return false;
    if (to.isValid() && (!date.isValid() || date > to))
        return false;
    return true;
}
