#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TTable;

// The rules of a patient's immunizations at a visit, on the screen's view of the
// Immunization rows (STATUS "1" recorded, "2" approved, "3" due, "4" pending). Every
// operation works on the view's current row or walks the view, and posts what it changes.

// What the Status column shows for a row.
QString ImmunizationStatusText(const QString &status, bool refused, bool illness,
                               const QDate &dueDate);
// The same for a row of the view.
QString ImmunizationRowStatusText(TTable &row);

enum class TApprovalResult { Approved, Withdrawn, TooEarly };
// Approves a due or pending row (at most 60 days before its due date) for the employee,
// or takes back the approval of an approved row. A refused approval leaves the row as it
// was.
TApprovalResult ToggleImmunizationApproval(TTable &view, const QDate &today,
                                           const QString &employee);

// What "Given" makes of the billing code typed for a dose (dose: the row's description;
// vaccine: its vaccine code). Parts are the vaccine codes the billing code gives: one for a
// single vaccine, two or more for a combination; none when the dose is recorded without
// billing, which only a vaccine no billing code on file gives may be. Refusal says, naming
// the dose, what is missing; the row is then left as it is.
struct TGivenBilling
{
    QStringList Parts;
    QString Refusal;
};
// immCodeOf answers the IMM_CODE of a billing code on file, nullopt for one not on file;
// billed whether a billing code on file gives a vaccine.
TGivenBilling GivenBilling(const QString &dose, const QString &vaccine, const QString &typed,
                           const std::function<std::optional<QString>(const QString &)> &immCodeOf,
                           const std::function<bool(const QString &)> &billed);
// The refusal of a dose whose billing code is missing: none typed, or one not on file.
QString MissingBillingCodeText(const QString &dose, const QString &typed);
// The refusal of a dose whose provider is not an employee: named as the signed-on user when
// it is that user (whose code the dose took on giving), else as any provider.
QString InvalidDoseProviderText(const QString &provider, const QString &signedOn);

// Gives the current row the vaccine of the billing code (immCode a single vaccine code; an
// empty billing code gives the dose without billing); the row is left in edit.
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
// posted; a row whose billing code is "*" goes back to due, and a row without billing code
// is recorded without billing when no billing code on file gives its vaccine (billed). The
// first failing row stops the walk and stays current and unposted.
TRecordResult RecordGivenImmunizations(TTable &view, const QDate &today, qint64 visit,
                                       const std::function<bool(const QString &)> &isEmployee,
                                       const std::function<bool(const QString &)> &isBillingCode,
                                       const std::function<bool(const QString &)> &billed);
// The row's name in messages: its description, else its code.
QString ImmunizationDoseName(TTable &row);

// The vaccine codes offered for the billing code of a row: every code whose "+"-parts
// include current and are all among present.
QStringList ImmunizationCodeCandidates(const QString &current, const QStringList &present,
                                       const QStringList &codes);
