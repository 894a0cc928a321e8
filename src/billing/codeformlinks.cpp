#include "billing/codeformlinks.h"

#include "shell/standingforms.h"

// The fee schedule windows and the product category list come with their own parts of
// billing; until those are in, the buttons say the windows are not available yet.

bool CodeFormCreateFeeSchedule(QWidget *, QString &)
{
    ShowUnavailable(QStringLiteral("Fee Schedules"));
    return false;
}

bool CodeFormDeleteFeeSchedule(QWidget *, const QString &)
{
    ShowUnavailable(QStringLiteral("Fee Schedules"));
    return false;
}

bool CodeFormPickProduct(QWidget *, const QString &, QString &)
{
    ShowUnavailable(QStringLiteral("Product Categories"));
    return false;
}
