#pragma once

#include <functional>

class TTable;

// Services of higher layers that the data-file maintenance needs while it works. Each is
// installed by the library that owns it when its windows are registered; the data layer
// cannot link those libraries.

// The appointment book keeps its employee table and day open and polls them on a timer.
// A pause stops the timer and closes the book's tables (remembering its place) and
// answers how to resume; with no book open, or none installed, it answers a no-op.
using TDayBookResume = std::function<void()>;
using TDayBookPause = std::function<TDayBookResume()>;
void SetDayBookPause(TDayBookPause pause);
TDayBookResume PauseDayBook();

// Fills a bill from a patient's insurance and claim fields (the billing rule). A rebuild
// that recreates a bill for an orphaned line needs it; without it the bill takes only the
// line's own fields.
using TCopyBillingFieldsRule = std::function<void(TTable &bill, TTable &patient)>;
void SetCopyBillingFieldsRule(TCopyBillingFieldsRule rule);
bool CopyBillingFieldsRuleInstalled();
void RunCopyBillingFieldsRule(TTable &bill, TTable &patient);
