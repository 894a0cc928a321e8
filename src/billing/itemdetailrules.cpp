/*
 * Works out and checks the claim details of a bill line from the arguments alone, with no window,
 * table or shared state. The seconds AnesthesiaSeconds reads from typed text are what
 * AnesthesiaUnits takes as start and end, and DiagnosisPointerRefusal applies the same digit test
 * as DiagnosisPointerKey.
 */
#include "billing/itemdetailrules.h"

#include "framework/textroutines.h"

#include <cmath>

QString DiagnosisPointer(const QString &diag1, const QString &diag2, const QString &diag3,
                         const QString &diag4)
{
    QString pointer;
    const QString diagnoses[] = {diag1, diag2, diag3, diag4};
    // The index gives the digit: a filled third diagnosis, index 2, adds "3".
    for (int i = 0; i < 4; ++i)
        if (!diagnoses[i].trimmed().isEmpty())
            pointer += QChar(u'1' + i);
    return pointer;
}

bool DiagnosisPointerKey(QChar key)
{
    return key >= u'1' && key <= u'4';
}

QString DiagnosisPointerRefusal(const QString &pointer, const QString &diag1,
                                const QString &diag2, const QString &diag3,
                                const QString &diag4)
{
    const QString diagnoses[] = {diag1, diag2, diag3, diag4};
    const QString caption = QStringLiteral("Diagnosis for this Item (1-4): ");
    QString named;
    for (const QChar c : pointer) {
        if (c.isSpace())
            continue;
        // This test has to come first: the digit becomes an index into the four diagnoses below,
        // "3" giving 2.
        if (!DiagnosisPointerKey(c))
            return caption + QStringLiteral("%1 is not a diagnosis of this bill.").arg(c);
        if (diagnoses[c.unicode() - u'1'].trimmed().isEmpty())
            return caption + QStringLiteral("diagnosis %1 of this bill is blank.").arg(c);
        if (named.contains(c))
            return caption + QStringLiteral("diagnosis %1 is named twice.").arg(c);
        named += c;
    }
    return QString();
}

std::optional<int> AnesthesiaSeconds(const QString &text)
{
    QString digits = text;
    digits.remove(u':');
    digits = digits.trimmed();
    // "01:30:00" leaves the six characters 013000, while "1:30:00" leaves five and is refused.
    if (digits.size() < 6) {
        if (text == u"  :  :  " || text.trimmed().isEmpty() || text.trimmed() == u"::")
            return 0;
        return std::nullopt;
    }
    // A pair that is not a number counts as 0.
    const auto part = [&](int from) {
        bool ok = false;
        const int value = digits.mid(from, 2).toInt(&ok);
        return ok ? value : 0;
    };
    // 013000 gives 3600 + 1800 + 0 = 5400 seconds.
    return part(0) * 3600 + part(2) * 60 + part(4);
}

std::optional<double> AnesthesiaUnits(int startSeconds, int endSeconds, const QString &baseText)
{
    if (startSeconds == 0 && endSeconds == 0 && baseText.trimmed().isEmpty())
        return std::nullopt;
    const double base = TextToFloat(baseText);
    // From 28800 to 34200 is 5400 seconds; 5400 / 800 is 6.75, cut to 6, and a base of 3 makes 9
    // units.
    if (startSeconds != 0 && endSeconds != 0 && endSeconds >= startSeconds)
        return std::trunc((endSeconds - startSeconds) / 800.0) + base;
    return base;
}

bool UnitsChangedByHand(double onEntry, double now)
{
    return std::abs(now - onEntry) > 0.001;
}
