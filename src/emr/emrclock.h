#pragma once

#include <QDateTime>

#include <functional>

// The moment the EMR screen stamps check-ins and check-outs with and judges old visits
// against: the computer's clock, or the clock a test puts in its place (an empty clock
// restores the computer's).
using TEMRClock = std::function<QDateTime()>;
void SetEMRClock(TEMRClock clock);
QDateTime EMRNow();
