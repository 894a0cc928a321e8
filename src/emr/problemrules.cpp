/*
 * The first character alone decides: "yes" is stored as "Y" but " yes" as "N". The word shown goes
 * through translation, the stored letter does not.
 */
#include "emr/problemrules.h"

#include "framework/messagedlg.h"

namespace {

bool StartsWithYes(const QString &text)
{
    return !text.isEmpty() && text.at(0).toUpper() == u'Y';
}

} // namespace

QString CriticalDisplayText(const QString &stored)
{
    return TranslateText(StartsWithYes(stored) ? QStringLiteral("Yes") : QStringLiteral("No"));
}

QString CriticalStoredText(const QString &typed)
{
    return StartsWithYes(typed) ? QStringLiteral("Y") : QStringLiteral("N");
}

QString ToggledCritical(const QString &stored)
{
    return stored == u"Y" ? QStringLiteral("N") : QStringLiteral("Y");
}
