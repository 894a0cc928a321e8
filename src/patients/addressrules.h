#pragma once

#include <QList>
#include <QString>

class TTable;

// The rules of contact records (the address file's rows): their save rules, the delete
// guard every window deleting a contact calls, and the custom-field texts. They work on
// the row of the table they are given and read the practice's tables through cursors of
// their own, so the shared FileForm tables stay where the windows left them.

// The kinds of contact, in the order of the address file's type box and of the address
// list's views (view n + 1 is kind n).
struct TContactKind
{
    QChar Letter;
    QString Caption;
};
const QList<TContactKind> &ContactKinds();
// The index of a type letter in ContactKinds; -1 for none.
int ContactKindIndex(const QString &letter);

// Why the contact with the code cannot be deleted, naming the first role found (a patient's
// guarantor, insurance, facility, employer, attorney, school or referral source, or the
// insurance and facility of a bill or estimate); empty when nothing refers to it.
QString ContactDeleteRefusal(const QString &code);

// What a delete came to. Not deleted with a refusal: the message the window shows as an
// error; not deleted without one: there was nothing to delete, or the user cancelled.
struct TDeleteResult
{
    bool Deleted = false;
    QString Refusal;
};

// Deletes the contact the table stands on unless ContactDeleteRefusal names a use of it
// (the refusal is answered, the row stays): a contact the handheld knows (PILOT_ID not 0)
// is kept with PILOT_STAT 2, which hides it; any other is removed. A row the engine refuses
// to change answers the engine's message.
TDeleteResult DeleteContactRecord(TTable &contact);

// Where a refused save sends the user: the code edit on the first page.
struct TContactSaveResult
{
    QString Refusal; // empty when the row may be posted
    bool Refused() const { return !Refusal.isEmpty(); }
};

// The before-post rules of a contact row in edit or insert, in their order: the change
// mark, for a new row the code (trimmed, made by NewClientCode when empty, and unique
// among contacts and patients), then INDIVIDUAL, FULLNAME, PILOT_STAT, the learned zip
// code and the addressee line. A refusal stops at once and leaves the row unposted.
TContactSaveResult ApplyContactSaveRules(TTable &contact);

// What the code of a contact row being inserted came to.
enum class TNewContactCode { Settled, Missing, OnFile, IsPatient };

// The code of a contact row in insert: trimmed (and upper-cased when asked); an empty one
// is made by NewClientCode from LASTNAME or, without one, from COMPANY; the code must then
// be free among contacts and patients, whose codes share one name space.
TNewContactCode SettleNewContactCode(TTable &contact, bool upperCase);

// Gives a new contact row its start values: SYNC_STAT 1, INDIVIDUAL true and its
// synchronisation keys.
void SetNewContactDefaults(TTable &contact);

// The OK rule of the address file: a contact needs a last name or a company name.
bool ContactHasNameOrCompany(const TTable &contact);
inline const QString NameOrCompanyRefusal =
    QStringLiteral("Address records require either a last name or a comapny name.");

// What every save of a contact stores besides what was typed: whether it is an individual,
// its full name, its handheld state and the learned zip code. Shared by the address file and
// the guarantor file.
void SetContactDerivedFields(TTable &contact);

// "LAST, FIRST M" trimmed for an individual; the company otherwise.
QString ContactFullName(bool individual, const QString &lastName, const QString &firstName,
                        const QString &middle, const QString &company);

// One custom field of contacts as the practice defines it.
struct TContactCustomFieldDef
{
    QString Caption;
    QString Type = QStringLiteral(" "); // "N" number, "D" date, "P" phone, else text
    int Decimals = 0;
};

// The twenty definitions of FILE "CONTACT", ITEM 1 to 20 (empty ones for missing rows).
QList<TContactCustomFieldDef> ReadContactCustomFieldDefs();
// How many definitions from the first have a caption (at most 20).
int CountContactCustomFields(const QList<TContactCustomFieldDef> &defs);
