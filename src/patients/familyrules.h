#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TTable;

// The rules of a family (the patients that name one responsible party in CLIENT, and the
// guarantor contact of that code) and of the people related to a patient, kept apart from
// the family tab and the relationships window so that tests reach them directly.

// The age the family list shows: "9 Days" while under a month, the months up to
// "35 Months", then "3 Years", "3 Years, 1 Month", "4 Years, 2 Months"; empty without a
// birth date.
QString FamilyAgeText(const QDate &birthDate, const QDate &today);

// "Male" for "M", "Female" for "F", otherwise empty (translated).
QString SexText(const QString &sex);

// One line of the family list.
struct TFamilyMember
{
    bool Guarantor = false; // the guarantor contact of the account, else a patient
    QString Code;
    QString Name;           // last name, ", ", first name, " ", middle initial
    QString RecordType;     // "Guarantor" or "Patient" (translated)
    QString BirthDate;      // in the short date format; empty without one
    QString Age;
    QString Sex;
    QString Balance;        // as money; zero for the guarantor
};

// The family of a responsible party: the guarantor first (kind "G" only, when on file),
// then every patient with that CLIENT in CLIENT order. The shared tables are not moved.
QList<TFamilyMember> ReadFamily(const QString &clientType, const QString &client,
                                const QDate &today);

// What "Update Address" did.
struct TAddressUpdateResult
{
    int Updated = 0;
    // The members that kept their address because they could not be changed (most often
    // held by another workstation): "code - name" each.
    QStringList NotUpdated;
};

// Gives the guarantor and every other patient of the family the address and home phone of
// the patient on the current row of source (its CODE, CLIENT, ADDRESS1, ADDRESS2, CITY,
// STATE, ZIP and PHONE_HOME). Posts through the data module's tables, so their rules run;
// the shared Patient table is left on tag CODE.
TAddressUpdateResult UpdateFamilyAddresses(TTable &source);

// The question "Update Address" asks first.
QString UpdateAddressQuestion(const QString &firstName, const QString &lastName);
// The report of the members it could not change; empty when it changed them all.
QString AddressUpdateReport(const TAddressUpdateResult &result);

// Fills a new patient row (in insert) from the family member on the current row of member:
// the account (a self-responsible member becomes the responsible party, kind "P"), last
// name, address and home phone, and per insurance slot the company, the insured, the
// program name, ID and group, and the Accept Assignment the member has ticked. The insured
// kinds come along too; where the member is its own insured, the member becomes the insured
// patient, so the save rule does not turn the insured into the new patient. The new member
// is the insured's child on a cover (the member's own relation where that is child or
// other), "O" on an empty slot; the member's ticked signatures on file come with their
// dates.
void CopyNewMemberFields(TTable &member, TTable &newRow);

// The calculated FULLNAME of a relationship row: first name, the middle initial with
// ". " when there is one, last name.
QString RelationFullName(const QString &firstName, const QString &middle,
                         const QString &lastName);
// What the relationships window returns: the full name, then " (", the trimmed
// relationship and ")" when there is one.
QString RelationSelection(const QString &fullName, const QString &relation);

// Adds to the Relation table the account's guarantor (kind "G") and every other patient of
// the account that is not there yet (by CODE), so the list offers the family once however
// often it is opened.
void AddFamilyRelations(const QString &patientCode, const QString &clientCode,
                        const QString &clientType);

// A new relationship row (in insert) of the account, with the patient's address and home
// phone.
void NewRelationDefaults(TTable &relation, const QString &patientCode,
                         const QString &clientCode);
