/*
 * Keeps one program-wide function, created empty on first use, that a setter installs or replaces
 * and ResetBalances calls.
 */
#include "balancereset.h"

namespace {

TResetBalancesRun &Run()
{
    static TResetBalancesRun run;
    return run;
}

} // namespace

void SetResetBalancesRun(TResetBalancesRun run)
{
    Run() = std::move(run);
}

bool ResetBalancesAvailable()
{
    return static_cast<bool>(Run());
}

void ResetBalances(QObject *sender)
{
    if (Run())
        Run()(sender);
}
