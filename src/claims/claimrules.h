#pragma once

#include <QString>
#include <QStringList>

class TTable;

// Claim rules: per claim form, the data checks a validation run applies to the fields the
// claim template prints. Each rule is a Lookup row of TYPE 29: CODE the form, DESC1 the
// file word, DESC2 the stored field name, DESC3 the operator ("=", "<>", "<", ">", "$"),
// DESC4 the value ("NULL" for the empty field).
constexpr int ClaimRuleType = 29;

// The file words a rule may name, in the order of the pick list.
const QStringList &ClaimRuleFileWords();
// The operator captions, "equal to" to "contains", in code order.
const QStringList &ClaimRuleOperatorCaptions();
// The stored operator of a caption; empty for any other text.
QString ClaimRuleOperatorOfCaption(const QString &caption);
// The caption of a stored operator; empty for an unknown one.
QString ClaimRuleOperatorCaption(const QString &op);

// Puts an open Lookup cursor on the rules of a form, through its KEY order and a range on the
// form code as a value, so no code can change what the cursor selects. A blank code
// selects nothing.
void SelectClaimRules(TTable &lookup, const QString &formCode);
// Replaces the rules of one form by the sixteen default rules (every field named must not
// be empty); other forms keep theirs. The cursor is left on the form's rules.
void SetDefaultClaimRules(TTable &lookup, const QString &formCode);

// The rules of the cursor's current selection, in table order, as the validation run takes
// them.
struct TClaimRuleLists
{
    QStringList Files, Fields, Operators, Values;
};
TClaimRuleLists ReadClaimRules(TTable &lookup);

// Whether a file word names a table whose fields a rule can test.
bool ClaimRuleFileKnown(const QString &fileWord);
// The display label of a stored field name of the file (case ignored); the name itself
// when the file has no such field, nothing when the word names no table.
QString ClaimRuleFieldLabel(const QString &fileWord, const QString &fieldName);
// The stored name for a typed field text: the field whose display label it is, upper case;
// else the text as typed.
QString ClaimRuleFieldOfText(const QString &fileWord, const QString &text);
// The "Field Name" pick list of a file: a blank entry, then every display label.
QStringList ClaimRuleFieldPickList(const QString &fileWord);
