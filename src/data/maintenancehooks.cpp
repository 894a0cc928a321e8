/*
 * Holds one callback for each of two services and runs it on request; setting one replaces the one
 * before, and with none installed the calls do nothing.
 */
#include "data/maintenancehooks.h"

#include <utility>

namespace {

TDayBookPause &Pause()
{
    static TDayBookPause pause;
    return pause;
}

TCopyBillingFieldsRule &CopyRule()
{
    static TCopyBillingFieldsRule rule;
    return rule;
}

} // namespace

void SetDayBookPause(TDayBookPause pause)
{
    Pause() = std::move(pause);
}

TDayBookResume PauseDayBook()
{
    if (!Pause())
        return [] {};
    TDayBookResume resume = Pause()();
    // An installed pause may return an empty function, which would throw when called, so a no-op
    // replaces it.
    return resume ? resume : [] {};
}

void SetCopyBillingFieldsRule(TCopyBillingFieldsRule rule)
{
    CopyRule() = std::move(rule);
}

bool CopyBillingFieldsRuleInstalled()
{
    return static_cast<bool>(CopyRule());
}

void RunCopyBillingFieldsRule(TTable &bill, TTable &patient)
{
    if (CopyRule())
        CopyRule()(bill, patient);
}
