#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TTable;

// The rules of a patient's immunizations at a visit, on the screen's view of the
// Immunization rows (STATUS "1" recorded, "2" approved, "3" due, "4" pending). Every
// operation works on the view's current row or walks the view, and posts what it changes.

// What the Status column shows for a row.
QString ImmunizationStatusText(const QString &status, bool refused, bool illness,
                               const QDate &dueDate);

enum class TApprovalResult { Approved, Withdrawn, TooEarly };
// Approves a due or pending row (at most 60 days before its due date) for the employee,
// or takes back the approval of an approved row. A refused approval leaves the row as it
// was.
TApprovalResult ToggleImmunizationApproval(TTable &view, const QDate &today,
                                           const QString &employee);

// Gives the current row the vaccine of the billing code (immCode a single vaccine code);
// the row is left in edit.
void GiveSingleImmunization(TTable &view, const QString &billingCode, const QString &immCode,
                            const QDate &today, const QString &employee);
// Gives a combination vaccine (its component codes in parts): the first approved row of a
// component, from the current row on, becomes the one given row carrying the joined code
// as IMM_CODE and DESC; every other approved component goes back to due with IMM_CODE
// "*", which the schedule frees at its next computation. The view returns to its row.
void GiveCombinationImmunization(TTable &view, const QString &billingCode,
                                 const QStringList &parts, const QDate &today,
                                 const QString &employee);

// Refused, had illness and not given, each posted.
void RefuseImmunization(TTable &view, const QDate &today);
void ImmunizationHadIllness(TTable &view, const QDate &today);
void ImmunizationNotGiven(TTable &view);
// Every recorded row still in the view goes back to approved.
void CancelGivenImmunizations(TTable &view);

enum class TRecordResult { Recorded, FutureDate, InvalidProvider, InvalidBillingCode };
// Records the given rows of the view into the visit: each recorded row is checked (a row
// refused or not given because of illness is not), stamped with the visit and POSTED and
// posted; a row whose billing code is "*" goes back to due. The first failing row stops
// the walk and stays current and unposted.
TRecordResult RecordGivenImmunizations(TTable &view, const QDate &today, qint64 visit,
                                       const std::function<bool(const QString &)> &isEmployee,
                                       const std::function<bool(const QString &)> &isBillingCode);

// The vaccine codes offered for the billing code of a row: every code whose "+"-parts
// include current and are all among present.
QStringList ImmunizationCodeCandidates(const QString &current, const QStringList &present,
                                       const QStringList &codes);
