#pragma once

#include "data/engine/decimal.h"

#include <QList>
#include <QPair>
#include <QString>

class TTable;

// The rules behind the insurance of a patient (the billing tab, the Champus window and the
// Insurance Information pop-up), kept apart from the windows so tests reach them directly.
// Lookups go through cursors of their own on the practice tables; the shared tables are
// not moved.

// The three insurance slots: 1 primary, 2 secondary, 3 tertiary.
constexpr int InsuranceSlotCount = 3;

// The name of a field of a slot: SlotField(2, "CODE") is "INS2_CODE".
QString SlotField(int slot, const char *suffix);

// A pick list item: the stored code and its label.
using TCodeLabel = QPair<QString, QString>;

// The patient's relationship to the insured as staff read it: "M" Self, "S" Spouse,
// "P" Child, anything else Other (translated).
QString RelationshipName(const QString &code);
// The stored codes of the relationship list, in list order ("M", "S", "P", "O").
QList<TCodeLabel> RelationshipItems();
// "Insurance Type" (stored "0" to "8"), "Contract Type" and "Type of Secondary".
QList<TCodeLabel> InsuranceTypeItems();
QList<TCodeLabel> ContractTypeItems();
QList<TCodeLabel> SecondaryTypeItems();
// The position of a stored code in a list; -1 when it is none of them (the stored code
// is compared trimmed).
int ItemIndexOfCode(const QList<TCodeLabel> &items, const QString &code);

// COMPANY of the contact with the code; empty when the code is empty or not found.
QString InsuranceCompanyName(const QString &code);

// The caption beside an insured code: kind "P" the patient's first and last name and
// " (Patient)", kind "G" the guarantor contact's names and "(Guarantor)", "Invalid
// Guarantor Selected" for a code of that kind that is not on file, "(Self)" for any other
// kind. selfInsured tells the caller that the slot's relationship is Self.
QString InsuredCaption(const QString &kind, const QString &code, bool *selfInsured = nullptr);

// The insured of a slot: the kind ("S" the patient himself, "P" another patient, "G" a
// guarantor contact) and the code, as INSn_GTYPE and INSn_GUAR store them.
struct TInsuredParty
{
    QString Kind;
    QString Code;
};

// The party a code typed into a slot's Insured box names, as choosing it through the
// responsible-party window would store it: the patient's own code is Self; else a patient on
// file is "P" and a guarantor contact "G", the guarantor first when the slot names one already
// (a code can be both). A code on no file keeps the slot's "G", else is "P", whose caption
// says it is not on file; it is never taken as Self. An empty code names nobody: the slot
// comes back as it was.
TInsuredParty TypedInsured(const TInsuredParty &slot, const QString &patientCode);
// The party chosen through the responsible-party window: "Another Patient" naming the patient
// himself is Self, stored as choosing "Self" stores it.
TInsuredParty ChosenInsured(const TInsuredParty &chosen, const QString &patientCode);
// The insured the slot of the patient row stores.
TInsuredParty StoredInsured(TTable &patient, int slot);
// Writes the insured into the slot of the patient row (in edit or insert) with the
// relationship that goes with it: Self ("M") for the patient himself, his own code as the
// insured's; a Self left from before becomes Other for anyone else, as a claim reads a
// relationship of Self as the patient being his own subscriber.
void WriteInsured(TTable &patient, int slot, const TInsuredParty &party);

// What the Insurance Information pop-up shows of one slot of a patient row.
struct TInsuranceSlotView
{
    QString Company;      // "None" for a slot without a company
    QString Insured;
    QString Relationship;
    QString CoPay;        // primary slot only, as money
};
TInsuranceSlotView InsuranceSlotView(TTable &patient, int slot);

// The Champus sponsor data as the Champus window edits it.
struct TChampusEntry
{
    int Branch = 0;   // item index: 0 blank, 1 "Army" ... 7 "NOAA"
    int Status = 0;   // 0 blank, 1 "Active Military", 2 "Retired Military", 3 "Deceased"
    QString Grade;
    QString EffectiveText;   // in the short date format; BlankDate for none
    QString TerminationText;
};
QStringList ChampusBranchItems();
QStringList ChampusStatusItems();
TChampusEntry ReadChampusEntry(TTable &patient);
// Checks both date texts; the message for the first that is not a date, else empty.
QString ChampusEntryRefusal(const TChampusEntry &entry);
// Writes the entry into the patient row (put into edit unless it edits or inserts). An
// entry ChampusEntryRefusal refuses writes nothing and returns that message; a stored
// date is never dropped because a typing slip elsewhere.
QString WriteChampusEntry(TTable &patient, const TChampusEntry &entry);

// The amount typed in a co-pay edit: every "$" removed, the rest read as money; zero when
// nothing (or no number) is left.
TMoney CoPayAmountFromText(const QString &text);
