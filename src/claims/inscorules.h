#pragma once

#include "patients/addressrules.h"

#include <QList>
#include <QString>

class TTable;

// The rules of insurance companies (contacts of TYPE "I" with what claims need), kept apart
// from their window so that tests and the billing options reach them without it. They work
// on the row of the table they are given and read the practice's tables through cursors of
// their own.

// A claim type: the code a company row stores and the text the list shows. The codes are
// the insurance type codes of the X12 health-care claim.
struct TClaimType
{
    QString Code;
    QString Text;
};
// The claim types in the order of the list.
const QList<TClaimType> &ClaimTypes();
// The index of a stored code in ClaimTypes; -1 for none.
int ClaimTypeIndex(const QString &code);

// The rows the window shows: companies not hidden for the handheld.
inline const QString InsuranceCompanyFilter =
    QStringLiteral("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (TYPE = 'I')");

inline const QString MissingInsCoCode = QStringLiteral("Missing insurance company code.");
inline const QString InsCoCodeOnFile =
    QStringLiteral("Insurance company code already on file.");
inline const QString InsCoCodeIsPatient =
    QStringLiteral("Insurance company code already used in the patient file.");

inline const QString InsCoWithoutPayerId = QStringLiteral(
    "Saved without a payer ID (NEIC): electronic claims to this insurance company are refused "
    "until it has one.");

// What a saved company row should tell: a company without a payer ID takes no electronic
// claim. Empty when there is nothing to say.
QString InsCoSavedWarning(TTable &company);

// Gives a new company row (in insert) SYNC_STAT 1, INDIVIDUAL true, TYPE "I" and its
// synchronisation keys.
void SetNewInsCoDefaults(TTable &company);

// The before-post rules of a company row in edit or insert, in their order: the change
// mark; for a new row the code (trimmed, made by NewClientCode when empty, and free among
// contacts and patients); INDIVIDUAL and FULLNAME; PILOT_STAT; the learned zip code. The
// refusal to show, which leaves the row unposted; empty when the row may be posted.
QString ApplyInsCoSaveRules(TTable &company);

// Deletes the company the table stands on: refused while a patient has it as guarantor or
// the address file's guard finds it in use; a company the handheld knows is kept with
// PILOT_STAT 2, which hides it; any other is removed.
TDeleteResult DeleteInsCoRecord(TTable &company);
