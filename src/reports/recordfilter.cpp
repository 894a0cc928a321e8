/*
 * Tests one field of one record against a typed value. RecordPassesFilter finds the field in the
 * filter's table, and FieldPassesFilter chooses the comparison by the field's type, handing
 * numbers and dates to CompareNumbers. A blank record is not a special result: it is compared as
 * empty text, zero, false or no date, under the same operators.
 */
#include "reports/recordfilter.h"

#include "data/engine/table.h"
#include "framework/textroutines.h"
#include "reports/comparenumbers.h"

namespace {

bool IsWordSeparator(QChar c)
{
    static const QString separators = QStringLiteral(" !\"#,-.:;?{|}");
    return separators.contains(c);
}

long double DayNumber(const QDate &date)
{
    // A missing date counts as day 0, which sorts it before ordinary dates.
    return date.isValid() ? static_cast<long double>(date.toJulianDay()) : 0;
}

} // namespace

bool ContainsWholeWord(const QString &text, const QString &value)
{
    // The added blanks give a word at either end of the text a separator: in " ANN, BOB " the
    // value BOB is at 6, between the blanks at 5 and 9.
    const QString padded = u' ' + text.trimmed().toUpper() + u' ';
    const int at = padded.indexOf(value);
    if (at <= 0 || at + value.size() >= padded.size())
        return false;
    return IsWordSeparator(padded.at(at - 1)) && IsWordSeparator(padded.at(at + value.size()));
}

bool RecordPassesFilter(const TRecordFilter &filter, bool blank)
{
    if (!filter.Table)
        return true;
    return FieldPassesFilter(filter.Table->FieldByName(filter.Field.trimmed()), filter.Op,
                             filter.Value, blank);
}

bool FieldPassesFilter(const TField &field, int op, const QString &value, bool blank)
{
    switch (field.Def().Kind) {
    case TFieldKind::Char: {
        const QString text = (blank ? QString() : field.AsString().trimmed());
        switch (op) {
        case 0:
            // Only the text is raised to upper case here, so the value must already be in upper
            // case.
            return text.toUpper() == value;
        case 1:
            return text.toUpper() != value;
        case 2:
            return text.compare(value, Qt::CaseInsensitive) < 0;
        case 3:
            return text.compare(value, Qt::CaseInsensitive) > 0;
        case 4:
            return text.toUpper().contains(value);
        case 5:
            return ContainsWholeWord(text, value);
        default:
            return true;
        }
    }
    case TFieldKind::Integer: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        // A value that is no whole number is compared as 0.
        return CompareNumbers(op, (blank ? 0 : field.AsInteger()), ok ? number : 0);
    }
    case TFieldKind::Numeric:
        return CompareNumbers(op, (blank ? 0.0 : field.AsFloat()), TextToFloat(value));
    case TFieldKind::Logical:
        // "Not equal to" asks for the records whose flag differs from the value.
        return op == 1 ? (!blank && field.AsBoolean()) != IsTruthWord(value)
                       : (!blank && field.AsBoolean()) == IsTruthWord(value);
    case TFieldKind::Date: {
        const QString trimmed = value.trimmed();
        const QDate date = blank ? QDate() : field.AsDate();
        if (trimmed.size() > 5)
            return CompareNumbers(op, DayNumber(date), DayNumber(TextToDate(trimmed)));
        // Up to five characters mean a month and day of any year: "03/15" becomes 315, and a field
        // date of March 15 gives 3 * 100 + 15 = 315.
        QString digits = trimmed;
        digits.remove(u'/').remove(u'-').remove(u'.');
        bool ok = false;
        const int monthDay = digits.trimmed().toInt(&ok);
        const int fieldMonthDay = date.isValid() ? date.month() * 100 + date.day() : 0;
        return CompareNumbers(op, fieldMonthDay, ok ? monthDay : 0);
    }
    default:
        return true;
    }
}
