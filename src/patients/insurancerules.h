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
