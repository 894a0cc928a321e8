#pragma once

#include <functional>

class QObject;

// The run that recomputes every stored balance of the practice from its transaction lines.
// It lives with billing, which the main menu and the data-file rebuild cannot link: billing
// installs it when its windows are registered.
//
// Sender is the caller: the main menu's item (the run asks before it starts) or the
// rebuild's progress window (the run reports through it and asks nothing).
using TResetBalancesRun = std::function<void(QObject *sender)>;

void SetResetBalancesRun(TResetBalancesRun run);
// False until billing has installed the run.
bool ResetBalancesAvailable();
// Runs the installed run; does nothing when none is installed.
void ResetBalances(QObject *sender);
