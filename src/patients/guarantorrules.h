#pragma once

#include "patients/addressrules.h"
#include "patients/familyrules.h"

#include <QDate>
#include <QString>

class TTable;

// The rules of guarantors (contacts of TYPE "G" who pay for patients), kept apart from the
// guarantor file so that tests and other windows reach them without it. They work on the
// row of the table they are given and read the practice's tables through cursors of their
// own, so the shared FileForm tables stay where the windows left them.

// Where a refused save sends the user.
enum class TGuarantorPage { First, Second };

struct TGuarantorRefusal
{
    QString Message; // empty when the row may be posted
    TGuarantorPage Page = TGuarantorPage::First;
    bool Refused() const { return !Message.isEmpty(); }
};

inline const QString MissingContactCode = QStringLiteral("Missing contact code.");
inline const QString ContactCodeOnFile = QStringLiteral("Contact code already on file.");
inline const QString ContactCodeIsPatient =
    QStringLiteral("Contact code already used in the patient file.");
inline const QString EmailNeedsSS = QStringLiteral("A valid SS# is required to Email statements.");
inline const QString GuarantorOfPatient =
    QStringLiteral("Cannot delete the address of a guarantor of an existing patient.");

// Gives a new guarantor row (in insert) its synchronisation keys, SYNC_STAT 1, INDIVIDUAL
// true and TYPE "G".
void SetNewGuarantorDefaults(TTable &guarantor);

// The before-post rules of a guarantor row in edit or insert, in their order: the change
// mark; for a new row the code (trimmed, made by NewClientCode when empty, and unique among
// contacts and patients); the social security number that e-mailed statements need;
// INDIVIDUAL and FULLNAME; PILOT_STAT; the learned zip code. A refusal stops at once and
// leaves the row unposted.
TGuarantorRefusal ApplyGuarantorSaveRules(TTable &guarantor);

// The question OK asks when fields that claims need are blank; empty when none is.
QString GuarantorReviewQuestion(const QString &firstName, const QString &lastName,
                                const QString &address1, const QString &sex,
                                bool birthDateBlank);

// Why the guarantor with the code cannot be deleted: a patient names it as responsible
// party. Empty otherwise.
QString GuarantorDeleteRefusal(const QString &code);

// Deletes the guarantor the table stands on: refused (the refusal answered for the window
// to show) while a patient names it or the address file's guard finds it in use; a
// guarantor the handheld knows is kept with PILOT_STAT 2, which hides it; any other is
// removed.
TDeleteResult DeleteGuarantorRecord(TTable &guarantor);

// Gives every patient whose responsible party is the guarantor on the current row of
// guarantor its ADDRESS1, ADDRESS2, CITY, STATE, ZIP and PHONE_HOME, posted through the data
// module's Patient table so its rules run. Patients held by another workstation keep their
// address and are named in the result. The shared Patient table is left on tag CODE.
TAddressUpdateResult UpdateGuarantorFamilyAddresses(TTable &guarantor);

// A birth date typed with a two-digit year that came out after today, a hundred years
// earlier; any other date as it is.
QDate PastBirthDate(const QDate &birthDate, const QDate &today);
