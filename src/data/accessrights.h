#pragma once

#include "data/secretstore.h"

#include <QString>

#include <optional>

// Access rights. Each employee's rights live in the 200 positions of ADMIN of the
// employee's row (1-based):
//   1 - 89     "X" when access feature n - 1 is held (features 0 to 88)
//   102 - 113  password mark: "*" + ten blanks + "*" when a password is set, else blanks
//   114 - 123  default provider code
//   125        "X": employee audit trail (asked as feature 124)
//   126 - 131  signature PIN mark: "*" + four blanks + "*" when a PIN is set, else blanks
//   132        "X": patient access trail (asked as feature 131)
// The secrets themselves are only in the secret store. The practice switches the
// rights on as a whole with position 56 of its OPTIONS.

constexpr int AdminLength = 200;
constexpr int FeatureCount = 89;
constexpr int PasswordMaintenanceFeature = 4;
constexpr int EmployeeAuditTrailFeature = 124;
constexpr int PatientAccessTrailFeature = 131;
constexpr int SecuritySwitchPosition = 56;
constexpr int PasswordMarkPosition = 102;
constexpr int DefaultProviderPosition = 114;
constexpr int DefaultProviderLength = 10;
constexpr int EmployeeAuditTrailPosition = 125;
constexpr int SignaturePinMarkPosition = 126;
constexpr int PatientAccessTrailPosition = 132;

// What every guarded command says when the signed-on employee lacks the feature.
inline const QString ClearanceRefusal =
    QStringLiteral("Password clearance does not allow access to this feature.");

// ADMIN as the rules read it: padded with blanks (or cut) to 200 characters.
QString PaddedAdmin(const QString &admin);
// Whether position n (1-based) of a padded ADMIN holds "X".
bool AdminFlag(const QString &admin, int position);
void SetAdminFlag(QString &admin, int position, bool on);

// The "set / not set" mark of a secret: "*" + blanks + "*" (twelve characters for a
// password, six for a signature PIN), or only blanks.
QString SecretMark(TSecretKind kind, bool set);
// Writes the mark into a padded ADMIN.
void SetSecretMark(QString &admin, TSecretKind kind, bool set);
bool HasSecretMark(const QString &admin, TSecretKind kind);

// Positions 114 to 123, trimmed and upper-cased.
QString AdminDefaultProvider(const QString &admin);
void SetAdminDefaultProvider(QString &admin, const QString &provider);

// Position 56 of the practice's OPTIONS is "X"; false while no practice is open.
bool PracticeSecurityOn();

// The padded ADMIN of the employee with the code, read without moving FileForm.Employee
// (which other windows may show or hold in edit); none when there is no such employee,
// or it is deleted and waits for the handheld synchronisation.
std::optional<QString> EmployeeAdmin(const QString &code);

// Whether the signed-on employee holds feature n: 0 to 88 the access features, 124 the
// employee audit trail, 131 the patient access trail.
// - Security on: nobody signed on holds everything; otherwise position n + 1 of the
//   signed-on employee's ADMIN as stored now (a group feature is stored "X" only when
//   the security window saved the whole group ticked). An employee whose row is gone
//   holds nothing.
// - Security off: everything is held except the employee audit trail (124), which
//   follows the signed-on employee's own flag (off while nobody is signed on).
bool HasClearance(int feature);

// Security is on exactly while some employee holds Password Maintenance (feature 4):
// walks the employees (as FileForm.Employee's filter shows them, without moving it)
// and writes position 56 of the practice's OPTIONS. False when the practice row could
// not be saved; the switch then keeps its old value.
bool UpdateSecuritySwitch();
